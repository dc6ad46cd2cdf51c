#!/bin/sh
# Runs console_check in a tmux pane, as a sysop would see it: the box-drawing
# characters and colours must reach the pane, the PC key codes must come back
# from the keys tmux types, and every way of ending (normal, end_program, a
# crash) must leave the terminal as it was. Skipped (77) without tmux.
demo="$1"
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
[ -x "$demo" ] || { echo "no console_check program at '$demo'"; exit 1; }

dir=$(mktemp -d)
# Each run has a server of its own: a new server on the socket of one that is
# still shutting down can be taken down with it.
run=0
tm() { tmux -L "hvk-console-$$-$run" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$dir"
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/hvk-console-$$-"*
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

# start: a fresh server whose pane records the terminal settings around one
# run of the program, then stays open for inspection.
start() {
  tm kill-server >/dev/null 2>&1
  run=$((run + 1))
  rm -f "$dir/before" "$dir/after" "$dir/rc"
  tm -u new-session -d -x 80 -y 25 \
    "env -u HVKCONSOLE -u HVKCOM1 -u HVKCOM2 LANG=C.UTF-8 sh -c 'stty -g > $dir/before; \"$demo\"; echo \$? > $dir/rc; stty -g > $dir/after; sleep 60'" \
    || fail "tmux could not start a session"
  wait_for 'pane_has ready' || fail "the program did not draw its screen"
}

# ended CODE: the program ended with CODE and left the terminal as it found it.
ended() {
  wait_for '[ -s "$dir/after" ]' || fail "the program did not end"
  [ "$(cat "$dir/rc")" = "$1" ] || fail "exit status $(cat "$dir/rc"), expected $1"
  cmp -s "$dir/before" "$dir/after" || fail "terminal modes not restored: $(cat "$dir/before") / $(cat "$dir/after")"
  state=$(tm display -p -t 0 '#{alternate_on} #{cursor_flag}')
  [ "$state" = "0 1" ] || fail "after the end: alternate screen and cursor flags are '$state', expected '0 1'"
}

start
tm capture-pane -p -e -t 0 > "$dir/pane"
line1=$(sed -n 1p "$dir/pane")
case "$line1" in
  *"╔══════ Tumbrix console check ══════╗"*) ;;
  *) fail "row 1 lacks the double-line box: $line1" ;;
esac
case "$line1" in
  *"${esc}[1m"*"${esc}[33m"*"${esc}[44m"* | *"${esc}[1;33;44m"*) ;;
  *) fail "row 1 is not bright yellow on blue" ;;
esac
grep -qF "║ ░▒▓█ ┌─┬─┐ ├─┼─┤ └─┴─┘ ½ é ß π ≥ ║" "$dir/pane" || fail "row 2 lacks the code-page-437 characters"
grep -qF "bright cyan${esc}" "$dir/pane" || fail "no colour change after 'bright cyan'"
grep -qF "☺↑↓" "$dir/pane" || fail "control-code glyphs missing"
sed -n 24p "$dir/pane" | grep -qF "${esc}[30m${esc}[47m Status line one" || fail "status row 24 is not black on light grey"
[ "$(tm display -p -t 0 '#{alternate_on}')" = 1 ] || fail "the program does not use the alternate screen"

for key in F1 Up M-x Escape; do tm send-keys -t 0 "$key"; sleep 0.1; done
tm send-keys -t 0 -l '═'
sleep 0.1
tm send-keys -t 0 Enter S-F3 PageDown BSpace C-k
expected="Keys: 0 59 0 72 0 45 27 205 13 0 86 0 81 8 11"
wait_for "pane_has '$expected'" || fail "key codes: expected '$expected'"
tm send-keys -t 0 q
ended 0

start
tm send-keys -t 0 e
ended 99

start
tm send-keys -t 0 c
ended 139

echo "console check passed"
