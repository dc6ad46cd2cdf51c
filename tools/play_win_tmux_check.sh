#!/usr/bin/env bash
# make play won, as the sysop sees it in a tmux pane: the play board is a copy
# of the demo board with TUMBRX.CMB (the combination 1 2 3), so the first
# guess opens the vault and the door ends at once. After it has ended and the
# terminal is back on its normal screen, the pane must still show the win
# notice and the closing notice, then play.sh's own last line.
# Usage: play_win_tmux_check.sh BUILD. Exit 77 (skipped) without tmux.
set -u
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) out=$build ;; *) out=$top/$build ;; esac
command -v tmux >/dev/null || { echo "tmux missing: skipped"; exit 77; }
[ -x "$out/tumbrx" ] || { echo "no $build/tumbrx"; exit 1; }
work=$(mktemp -d)
tm() { tmux -L "hvk-play-win-$$" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/hvk-play-win-$$"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- pane:"; tm capture-pane -t 0 -p; exit 1; }
session=0
. "$top/test_support/tmux_driver.sh"

cp -a "$top/demo/board" "$work/board"
printf '1\r\n2\r\n3\r\n' > "$work/board/TUMBRX.CMB"
tm -u new-session -d -x 80 -y 25 \
  "cd '$top' && env -u HVKCONSOLE -u HVKCOM1 LANG=C.UTF-8 '$top/tools/play.sh' '$build' '$work/board'; \
   echo \$? > '$work/status'; sleep 60" || fail "tmux could not start a session"
wait_for_text "Press (Enter) to continue:" || fail "no title screen"
tm send-keys -t 0 Enter
wait_for_text "Your Command, SYSOP?" || fail "no menu"
tm send-keys -t 0 A Enter
wait_for_text "SysOp, the combination is: 1 2 3" || fail "the fixed combination is not the one shown to the sysop"
wait_for_text "Enter digit number one" || fail "no first entry"
tm send-keys -t 0 1 Enter 2 Enter 3 Enter

for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
[ "$(cat "$work/status" 2>/dev/null)" = 0 ] || fail "the door did not end with exit code 0: $(cat "$work/status" 2>/dev/null)"
[ "$(tm display -p -t 0 '#{alternate_on}')" = 0 ] || fail "the pane is still on the alternate screen"
for text in \
  "That's right!, You've broke into the vault!" \
  "You win a spot on the Safecrackers' Roll and bragging rights !!!" \
  "Tumbrix v3.3 is available from The Vault Keeper BBS, (555) 010-1991" \
  "300-14400 bps, V.32bis and HST, 24 hours - download TUMBRX33.ZIP" \
  "tumbrx ended with exit code 0"; do
  pane_has "$text" || fail "after the end the pane does not show: $text"
done
# The last screen comes before play.sh's line, in the order the door wrote it.
order=$(tm capture-pane -t 0 -p | grep -nF -e "broke into the vault" -e "download TUMBRX33.ZIP" -e "tumbrx ended" | cut -d: -f1 | tr '\n' ' ')
set -- $order
[ $# -eq 3 ] && [ "$1" -lt "$2" ] && [ "$2" -lt "$3" ] || fail "the last screen's lines are out of order (rows $order)"
grep -qF "SYSOP broke the vault!" "$out/play/CALLER" || fail "no win line in the caller log"
grep -qF "SYSOP" "$out/play/WINROLLS" || fail "the winner is not in WINROLLS"
echo "make play: a win's notices and the closing notice stay on the terminal after the door ends"
