#!/bin/sh
# A fatal error on a node without the sysop's keyboard (HVKCONSOLE=none, or no
# terminal on fd 0/1): nobody can end the kit's 15-second pause, so there is
# none, and the door ends within 2 s; the rest of the fatal path is as ever:
# exit code 99, the two lines of $door.err, the message in the caller log and
# on standard error. The error is the game's configuration file missing on a
# LOCAL run of a copy of the demo board (the file NONE, for the kit a word
# that means "no driver line", for the game a file like any other), and the
# kit's own usage error.
# Usage: headless_fatal_check.sh TUMBRX DEMO_BOARD_DIR.
door="$1"
board="$2"
[ -x "$door" ] || { echo "no door program at '$door'"; exit 1; }
[ -d "$board" ] || { echo "no demo board at '$board'"; exit 1; }
door=$(cd "$(dirname "$door")" && pwd)/$(basename "$door")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# fatal CASE CONSOLE ARGS...: the door in a fresh copy of the board, with
# HVKCONSOLE set to CONSOLE (unset when empty), no terminal on any of fd 0..2.
fatal() {
  case=$1
  console=$2
  shift 2
  node="$dir/$case"
  cp -r "$board" "$node"
  start=$(now_ms)
  if [ -n "$console" ]; then
    (cd "$node" && env -u HVKCOM1 HVKCONSOLE="$console" "$door" "$@" </dev/null >"$node.out" 2>"$node.err")
  else
    (cd "$node" && env -u HVKCOM1 -u HVKCONSOLE "$door" "$@" </dev/null >"$node.out" 2>"$node.err")
  fi
  rc=$?
  took=$(($(now_ms) - start))
  [ "$rc" = 99 ] || fail "exit code $rc, expected 99"
  [ "$took" -lt 2000 ] || fail "the fatal error took $took ms, not under 2 s"
}
# door_err HEADER MESSAGE: $door.err is those two lines, CR LF ended.
door_err() {
  f="$node/\$door.err"
  [ -f "$f" ] || { fail "no \$door.err"; return; }
  [ "$(wc -l <"$f")" -eq 2 ] || fail "\$door.err is not two lines: $(cat "$f")"
  [ "$(grep -c "$(printf '\r')\$" "$f")" -eq 2 ] || fail "\$door.err's lines do not end in CR LF"
  sed -n 1p "$f" | grep -qE "^[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} $1" || fail "header: $(sed -n 1p "$f")"
  sed -n 2p "$f" | grep -qE "^ $2" || fail "message: $(sed -n 2p "$f")"
  grep -qE "$1" "$node.err" && grep -qE "^ $2" "$node.err" || fail "standard error lacks the report: $(cat "$node.err")"
}

for console in none ""; do
  label=${console:-unset}
  fatal "game-$label" "$console" NONE . LOCAL
  door_err '\(1\) SYSOP in Tumbrix v3\.3 3\.40 of 04-01-91' 'Runtime error: 2 PC=[0-9A-F]{4}:[0-9A-F]{4}'
  tail -n 3 "$node/CALLER" | grep -qE "^      Runtime error: 2 PC=[0-9A-F]{4}:[0-9A-F]{4} +$(printf '\r')\$" ||
    fail "the caller log lacks the error: $(tail -n 3 "$node/CALLER")"

  fatal "kit-$label" "$console"
  door_err '\(\$NODE\$\)  in Halvek 3\.40 of 04-01-91' 'Error:  Invalid command parameters'
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "a fatal error without the sysop's keyboard ends at once, reported as ever"
