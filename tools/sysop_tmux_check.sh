#!/bin/sh
# Runs a LOCAL game of the door in a tmux pane, as the sysop sees it: the caller
# window with the two status lines at the bottom, Home for the help page, F5 for
# a shell on COMSPEC=/bin/sh that `exit` leaves back into the door with its
# screen drawn again, and F8 to end the call with the terminal as it was.
# Usage: sysop_tmux_check.sh TUMBRX DEMO_BOARD_DIR. Skipped (77) without tmux.
door="$1"
board="$2"
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
[ -x "$door" ] || { echo "no door program at '$door'"; exit 1; }
[ -d "$board" ] || { echo "no demo board at '$board'"; exit 1; }
# The pane starts in the board's copy, so both names must not be relative.
door=$(cd "$(dirname "$door")" && pwd)/$(basename "$door")

dir=$(mktemp -d)
tm() { tmux -L "hvk-sysop-$$" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$dir"
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/hvk-sysop-$$"
}
trap cleanup EXIT
esc=$(printf '\033')

fail() {
  echo "FAIL: $*"
  echo "--- pane:"
  tm capture-pane -p -e -t 0 2>/dev/null | cat -v
  exit 1
}

# The pane of the first window, read and typed into through the shared driver.
session=0
. "$(dirname "$0")/../test_support/tmux_driver.sh"

cp -r "$board" "$dir/board" || fail "cannot copy the demo board"
tm -u new-session -d -x 80 -y 25 \
  "cd '$dir/board' && env -u HVKCONSOLE -u HVKCOM1 LANG=C.UTF-8 COMSPEC=/bin/sh PS1='sysop-shell\$ ' ENV= \
   sh -c 'stty -g > $dir/before; \"$door\" TUMBRX.CNF . LOCAL; echo \$? > $dir/rc; stty -g > $dir/after; sleep 60'" \
  || fail "tmux could not start a session"

# The caller window above, the status lines on rows 24 and 25.
wait_for 'pane_has "Press (Enter) to continue:"' || fail "the door did not show its title"
wait_for 'row_has 24 "(Local) SYSOP"' || fail "row 24 is not the caller page"
row_has 25 "(Home)=Help" || fail "row 25 is not the caller page"
tm capture-pane -p -e -t 0 | sed -n 24p | grep -qF "${esc}[30m${esc}[47m" || fail "the status line is not black on light grey"
[ "$(tm display -p -t 0 '#{alternate_on}')" = 1 ] || fail "the door does not use the alternate screen"

tm send-keys -t 0 Home
wait_for 'row_has 24 "Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   ↑↓=+/-5min  v3.4"' ||
  fail "Home did not show the help page"
row_has 25 "F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat" ||
  fail "the help page's second line"

# F5: the shell has the terminal (the door's alternate screen is put away).
tm send-keys -t 0 F5
wait_for 'pane_has "Type EXIT to return to Tumbrix v3.3"' || fail "F5 showed no notice"
wait_for 'pane_has "sysop-shell$"' || fail "F5 opened no shell"
[ "$(tm display -p -t 0 '#{alternate_on}')" = 0 ] || fail "the shell runs on the door's screen"
tm send-keys -t 0 -l 'echo shell-says-$((6*7))'
tm send-keys -t 0 Enter
wait_for 'pane_has "shell-says-42"' || fail "the shell does not answer"
tm send-keys -t 0 -l 'exit'
tm send-keys -t 0 Enter

# Back in the door: its screen again, with the status lines.
wait_for 'row_has 24 "(Local) SYSOP"' || fail "the status lines did not come back after exit"
[ "$(tm display -p -t 0 '#{alternate_on}')" = 1 ] || fail "the door's screen did not come back"
pane_has "shell-says-42" && fail "the shell's output is still on the door's screen"
row_has 25 "(Home)=Help" || fail "row 25 after the shell"

# F8 ends the call; the door leaves the terminal as it found it.
tm send-keys -t 0 F8
wait_for '[ -s "$dir/after" ]' || fail "F8 did not end the door"
[ "$(cat "$dir/rc")" = 0 ] || fail "exit status $(cat "$dir/rc"), expected 0"
cmp -s "$dir/before" "$dir/after" || fail "terminal modes not restored"

echo "sysop console check passed"
