#!/usr/bin/env bash
# make play as the sysop sees it: a LOCAL game on a terminal (a tmux pane) shows
# the title frame, Enter brings the menu, A draws the vault with the sysop's
# line "SysOp, the combination is:" on the local screen, G ends the run with
# exit code 0 and the terminal as it was. Exit 77 (skipped) without tmux.
set -u
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) out=$build ;; *) out=$top/$build ;; esac
command -v tmux >/dev/null || { echo "tmux missing: skipped"; exit 77; }
[ -x "$out/tumbrx" ] || { echo "no $build/tumbrx: skipped"; exit 77; }
session="tumbrx-play-$$"
work=$(mktemp -d)
# A server of its own: the pane starts with this script's environment, not
# that of a tmux server started earlier elsewhere.
tm() { tmux -L "hvk-play-$$" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; tm capture-pane -t "$session" -p; exit 1; }
. "$top/test_support/tmux_driver.sh"
tm -u new-session -d -s "$session" -x 80 -y 25 \
  "cd '$top' && '$top/tools/play.sh' '$build'; echo \"exit=\$?\" > '$work/status'; sleep 5"
wait_for_text "Press (Enter) to continue:" || fail "no title screen"
wait_for_text "╔═════" || fail "no title frame"
tm send-keys -t "$session" Enter
wait_for_text "Your Command, SYSOP?" || fail "no menu"
wait_for_text "(A) Attempt to Break the Vault." || fail "menu lines missing"
tm send-keys -t "$session" A Enter
wait_for_text "SysOp, the combination is:" || fail "no sysop line on the local screen"
wait_for_text "Enter digit number one" || fail "no first entry"
tm send-keys -t "$session" 0 Enter 0 Enter 0 Enter
wait_for_text "Want to try again" || fail "no try-again question"
tm send-keys -t "$session" N Enter
wait_for_text "The correct combination was:" || fail "no reveal"
tm send-keys -t "$session" Enter
wait_for_text "Your Command, SYSOP?" || fail "no menu after the attempt"
tm send-keys -t "$session" G Enter
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
grep -q "exit=0" "$work/status" 2>/dev/null || fail "the door did not end with exit code 0: $(cat "$work/status" 2>/dev/null)"
grep -q "SYSOP used 1 attempt(s)" "$out/play/CALLER" || fail "no attempts line in the caller log"
echo "make play: title, menu, attempt and exit as the sysop sees them"
