#!/bin/sh
# The door on stdio in a tmux pane, as hosts that hand a door a pty run it
# (Mystic's door32.sys: line 2 0, LF ends, in a node directory with a long
# path), with HVKCHARSET=auto. tmux is a UTF-8 terminal and answers the
# door's probe: the pane must then show the title frame in box characters,
# with nothing of the probe or of the answer left on the screen or scrolled
# into its history. Then Enter, Q, exit code 0, and the pane's terminal back
# in cooked mode (icanon, echo, onlcr).
# Usage: drop_file_charset_check.sh TUMBRX DEMO_BOARD_DIR.
# Skipped (77) without tmux (Debian package tmux).
door="$1"
board="$2"
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
[ -x "$door" ] || { echo "no door program at '$door'"; exit 1; }
[ -d "$board" ] || { echo "no demo board at '$board'"; exit 1; }
door="$(cd "$(dirname "$door")" && pwd)/$(basename "$door")"

dir=$(mktemp -d)
keep=""
session=probe
tm() { tmux -L "hvk-drop-$$" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  [ -n "$keep" ] || rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- pane with its history:"
  tm capture-pane -p -S - -t "$session" 2>/dev/null
  keep=1
  echo "--- files kept in $dir"
  exit 1
}

. "$(dirname "$0")/../test_support/tmux_driver.sh"

door_dir="$dir/doors/tumbrix"
node="$dir/mystic-bbs/a-node-directory-with-a-long-name/temp1"
mkdir -p "$door_dir" "$node" || fail "no directories"
[ ${#node} -gt 60 ] || fail "the node directory's path is meant to be over 60 characters: $node"
for f in TUMBRX.HLP TUMBRX.SCR adopt.dat; do cp "$board/$f" "$door_dir/" || fail "no $f"; done
printf 'INTERRUPT\r\na golden tumbler\r\n0\r\n9\r\n3\r\nWINNERS.TXT\r\nN\r\nY\r\n0\r\n2\r\n\r\n' >"$door_dir/TUMBRX.CNF"
printf '2\n0\n38400\nMystic 1.10\n1\nSam Sysop\nSam\n20\n120\n1\n1\n' >"$node/door32.sys"

# The pane runs this alone: no shell prompt before the door, and after it the
# exit code and the terminal's modes.
cat >"$dir/run.sh" <<EOF
cd "$door_dir" || exit 1
env -u HVKCOM1 -u HVKCONSOLE -u HVKCHARSET HVKCHARSET=auto "$door" TUMBRX.CNF "$node/door32.sys"
echo "door-exit=\$?"
echo "modes: \$(stty -a | tr ' ;' '\n\n' | grep -E '^-?(icanon|echo|onlcr)\$' | tr '\n' ' ')"
sleep 60
EOF

tm -u new-session -d -s "$session" -x 80 -y 25 "env LANG=C.UTF-8 LC_ALL=C.UTF-8 sh '$dir/run.sh'" ||
  fail "tmux could not start"

wait_for 'row_has 21 "Press (Enter) to continue:"' 100 || fail "no title screen"
wait_for 'row_has 22 "╝"' 100 || fail "the frame's last corner never came"
case "$(row 1)" in "╔═══"*"═╗") ;; *) fail "row 1 is not the frame's top: $(row 1)" ;; esac
case "$(row 22)" in "╚═══"*"═╝") ;; *) fail "row 22 is not the frame's bottom: $(row 22)" ;; esac
case "$(row 10)" in "║"*"║") ;; *) fail "row 10 has not the frame's sides: $(row 10)" ;; esac
pane_has "┌" || fail "no title art in single-line box characters"
row_has 15 "[Version 3.3; Compiled on 04/21/91]" || fail "no version line on row 15"

# The probe, its wipe and the answer: the cooked pty would echo an answer
# that came before raw mode as ^[[1;2R; a probe left unwiped stays on the
# first screen, which the title's clear scrolls into the history.
tm capture-pane -p -S - -t "$session" >"$dir/all" || fail "no capture of the pane"
grep -qF -e "^[" -e ";2R" -e "[6n" "$dir/all" && fail "the probe or its answer shows"
rows=$(wc -l <"$dir/all")
[ "$rows" -ge 25 ] || fail "the capture has $rows rows"
history=$(head -n $((rows - 25)) "$dir/all" | tr -d ' \n')
[ -z "$history" ] || fail "left above the title screen: $history"
for r in 23 24 25; do [ -z "$(row $r | tr -d ' ')" ] || fail "row $r is not blank: $(row $r)"; done

keys Enter
wait_for 'pane_has "Your Command, Sam?"' 100 || fail "Enter at the title did not lead to the menu"
pane_has "(A) Attempt to Break the Vault." || fail "no menu"
pane_has "(Q) Return to Mystic 1.10." || fail "Q does not name the board of door32.sys"
keys Q Enter
wait_for 'pane_has "door-exit="' 100 || fail "the door did not end after Q"
pane_has "door-exit=0" || fail "the door did not end with exit code 0"
wait_for 'pane_has "modes:"' 100 || fail "no terminal modes after the door"
modes=$(pane | sed -n 's/^modes: //p')
for mode in icanon echo onlcr; do
  case " $modes " in *" $mode "*) ;; *) fail "the pane's terminal was not put back in cooked mode: $modes" ;; esac
done
[ -e "$door_dir/PCBOARD.SYS" ] && fail "the door wrote PCBOARD.SYS"
[ -e "$door_dir/USERS" ] && fail "the door wrote USERS"
echo "drop-file charset check passed"
