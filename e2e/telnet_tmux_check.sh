#!/bin/sh
# A caller with a real telnet client in a tmux pane against tumbserve, the
# stand-in host, on a free loopback port: the title frame, Enter, an attempt of
# three guesses with the try-again answers, then G. The node directory then
# holds TUMBRX.DAT with the demo caller's record and the caller log's lines.
# Run once in code page 437 and once with --charset utf8, where the frame must
# stand in the pane as box characters (╔═ ... ╗ on row 1).
# Usage: telnet_tmux_check.sh TUMBSERVE TUMBRX DEMO_BOARD_DIR.
# Skipped (77) without telnet or tmux (Debian packages telnet and tmux).
serve="$1"
door="$2"
board="$3"
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
command -v telnet >/dev/null 2>&1 || { echo "telnet is not installed: skipped"; exit 77; }
[ -x "$serve" ] || { echo "no tumbserve at '$serve'"; exit 1; }
[ -x "$door" ] || { echo "no door program at '$door'"; exit 1; }
[ -d "$board" ] || { echo "no demo board at '$board'"; exit 1; }

dir=$(mktemp -d)
serve_pid=""
tm() { tmux -L "hvk-telnet-$$" -f /dev/null "$@"; }
stop_serve() {
  [ -n "$serve_pid" ] || return 0
  kill -TERM "$serve_pid" 2>/dev/null
  n=0
  while kill -0 "$serve_pid" 2>/dev/null && [ $n -lt 50 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  kill -KILL "$serve_pid" 2>/dev/null
  wait "$serve_pid" 2>/dev/null
  serve_pid=""
}
cleanup() {
  stop_serve
  tm kill-server >/dev/null 2>&1
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/hvk-telnet-$$"
  [ -n "$keep" ] || rm -rf "$dir"
}
trap cleanup EXIT
keep=""
session=""

fail() {
  echo "FAIL ($session): $*"
  echo "--- pane:"
  tm capture-pane -p -t "$session" 2>/dev/null
  echo "--- tumbserve:"
  cat "$dir/$session.log" 2>/dev/null
  keep=1
  echo "--- files kept in $dir"
  exit 1
}

. "$(dirname "$0")/../test_support/tmux_driver.sh"

# call NAME [CHARSET]: one caller's whole session on a tumbserve of its own.
call() {
  session="$1"
  charset="$2"
  set -- --port 0 --board "$board" --door "$door" --work "$dir/$session"
  [ -n "$charset" ] && set -- "$@" --charset "$charset"
  "$serve" "$@" >"$dir/$session.log" 2>&1 &
  serve_pid=$!
  wait_for 'grep -q "^listening on 127.0.0.1:" "$dir/$session.log"' || fail "tumbserve did not start listening"
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$dir/$session.log")
  [ -n "$port" ] || fail "no port in tumbserve's report"

  # The pane stays after the call so that its last screen can be read.
  tm -u new-session -d -s "$session" -x 80 -y 25 \
    "env LANG=C.UTF-8 telnet 127.0.0.1 $port; echo telnet-ended; sleep 60" || fail "tmux could not start"

  wait_for 'row_has 21 "Press (Enter) to continue:"' || fail "no title screen"
  row_has 15 "[Version 3.3; Compiled on 04/21/91]" || fail "no version line on row 15"
  if [ "$charset" = utf8 ]; then
    wait_for 'row_has 22 "╝"' || fail "the frame's last corner never came"
    case "$(row 1)" in "╔═══"*"═╗") ;; *) fail "row 1 is not the frame's top: $(row 1)" ;; esac
    case "$(row 22)" in "╚═══"*"═╝") ;; *) fail "row 22 is not the frame's bottom: $(row 22)" ;; esac
    case "$(row 10)" in "║"*"║") ;; *) fail "row 10 has not the frame's sides: $(row 10)" ;; esac
    pane_has "┌" || fail "no title art in single-line box characters"
  fi

  keys Enter
  wait_for 'pane_has "Your Command, DEMO?"' || fail "Enter at the title did not lead to the menu"
  pane_has "(A) Attempt to Break the Vault." || fail "no menu"
  keys A Enter
  wait_for 'pane_has "Enter digit number one"' || fail "A did not start an attempt"
  row_has 7 "DEMO CALLER" || fail "the status board does not name the caller"
  pane_has "SysOp, the combination is" && fail "the sysop's line reached the caller"

  # Three wrong guesses (0 is never in the combination): again, again, no.
  guess=1
  for answer in Enter Enter N; do
    wait_for 'row_has 18 "Enter digit number one"' || fail "guess $guess was not asked for"
    keys 0 Enter 0 Enter 0 Enter
    wait_for 'row_has 9 "Guesses used: $guess" && pane_has "Want to try again"' ||
      fail "guess $guess was not counted, or no try-again question"
    if [ "$answer" = N ]; then keys N Enter; else keys Enter; fi
    guess=$((guess + 1))
  done
  wait_for 'pane_has "The correct combination was:"' || fail "N did not end the attempt"
  keys Enter
  wait_for 'pane_has "Your Command, DEMO?" && pane_has "2 attempt(s) left"' || fail "no menu after the attempt"
  keys G Enter
  wait_for 'pane_has "telnet-ended"' || fail "G did not hang up"

  wait_for 'grep -q "node 1: door ended with exit code 0" "$dir/$session.log"' || fail "the door did not end with 0"
  node="$dir/$session/node1"
  today=$(date +%m-%d-%y)
  grep -qF "$today,DEMO CALLER" "$node/TUMBRX.DAT" || fail "TUMBRX.DAT has no record of today for DEMO CALLER"
  [ "$(wc -c <"$node/TUMBRX.DAT")" -eq 36 ] || fail "TUMBRX.DAT is not one 36-byte record"
  grep -qF "      DEMO CALLER used 1 attempt(s)" "$node/CALLER" || fail "no attempts line in the caller log"
  grep -qF "      Minutes Used: " "$node/CALLER" || fail "no Minutes Used line in the caller log"
  grep -qF "  DEMO CALLER Off Automatically" "$node/CALLER" || fail "no Off Automatically line in the caller log"
  stop_serve
  tm kill-session -t "$session" 2>/dev/null
}

call cp437
call utf8 utf8
echo "telnet check passed"
