#!/bin/sh
# The programs' command lines as a sysop tries them from a shell: --help and
# --version, each as the only argument, answer on standard output with exit
# code 0 and leave the directory as it was (no $door.err, no configuration
# file); every other command line of the door is the kit's, too few arguments
# giving its usage lines on standard error, exit code 99 and $door.err. Each
# case runs the real program in an empty directory of its own, stdin from
# /dev/null, without HVKCONSOLE; the flags run again on a terminal (script(1),
# when installed), where the kit would take the screen if it started.
# Usage: program_flags_check.sh TUMBRX TUMBCFG.
door="$1"
config_tool="$2"
for p in "$door" "$config_tool"; do [ -x "$p" ] || { echo "no program at '$p'"; exit 1; }; done
# Each case starts in a directory of its own: both names must not be relative.
door=$(cd "$(dirname "$door")" && pwd)/$(basename "$door")
config_tool=$(cd "$(dirname "$config_tool")" && pwd)/$(basename "$config_tool")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

# run NAME PROGRAM ARGS...: the program in $dir/NAME; its status in $rc, its
# streams in $dir/NAME.out and $dir/NAME.err.
run() {
  case=$1
  shift
  mkdir "$dir/$case"
  (cd "$dir/$case" && env -u HVKCONSOLE -u HVKCOM1 "$@" </dev/null >"$dir/$case.out" 2>"$dir/$case.err")
  rc=$?
}
out_has() { grep -qxF -- "$1" "$dir/$case.out" || fail "standard output lacks the line '$1'"; }
err_has() { grep -qxF -- "$1" "$dir/$case.err" || fail "standard error lacks the line '$1'"; }
out_lacks() { grep -qF -- "$1" "$dir/$case.out" && fail "standard output has '$1'"; }
err_empty() { [ -s "$dir/$case.err" ] && fail "standard error is not empty: $(head -3 "$dir/$case.err")"; }
out_empty() { [ -s "$dir/$case.out" ] && fail "standard output is not empty: $(head -3 "$dir/$case.out")"; }
no_escape() { grep -q "$(printf '\033')" "$dir/$case.out" && fail "standard output holds terminal controls"; }
status_is() { [ "$rc" = "$1" ] || fail "exit code $rc, expected $1"; }
dir_empty() { [ -z "$(ls -A "$dir/$case")" ] || fail "files were written: $(ls -A "$dir/$case" | tr '\n' ' ')"; }
door_err() { [ -f "$dir/$case/\$door.err" ] || fail "no \$door.err"; }

# The versions: the game's, the kit's and the build's.
versions() {
  out_has "$1 (Tumbrix v3.3)"
  out_has "door kit: Halvek 3.40 of 04-01-91"
  grep -qE '^build: [0-9]+\.[0-9]+(\.[0-9]+)?, commit ([0-9a-f]+|unknown)$' "$dir/$case.out" ||
    fail "no build line: $(cat "$dir/$case.out")"
}

run door-help "$door" --help
status_is 0; err_empty; dir_empty; no_escape
out_has "Usage: tumbrx CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]"
out_has "       tumbrx CONFIG_FILE DROP_FILE_OR_NODE_DIR [MODE] [LOCAL]"

run door-version "$door" --version
status_is 0; err_empty; dir_empty; no_escape; versions tumbrx
[ "$(wc -l <"$dir/$case.out")" -eq 3 ] || fail "more than the three version lines"

run config-help "$config_tool" --help
status_is 0; err_empty; dir_empty; no_escape
out_has "Usage: tumbcfg"
out_lacks "Configuration file generator"

run config-version "$config_tool" --version
status_is 0; err_empty; dir_empty; no_escape; versions tumbcfg
out_lacks "Configuration file generator"

# Too few arguments, and a flag that is not alone: the kit's run, as ever.
kit_usage() {
  status_is 99; out_empty; door_err
  err_has "Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]"
  err_has "Example: halvek halvek.cnf c:\\pcb2 LOCAL"
  err_has " Error:  Invalid command parameters"
}
run door-no-arguments "$door"
kit_usage
run door-one-argument "$door" TUMBRX.CNF
kit_usage
run door-version-and-more "$door" --version PCB
status_is 99; door_err; out_lacks "door kit:"

# On a terminal the kit would open the sysop's screen (the alternate screen,
# cursor and colour controls) the moment it started.
if command -v script >/dev/null 2>&1; then
  for flag in --help --version; do
    for program in "$door" "$config_tool"; do
      case="terminal $(basename "$program") $flag"
      mkdir -p "$dir/tty"
      (cd "$dir/tty" && env -u HVKCONSOLE -u HVKCOM1 TERM=xterm script -qec "'$program' $flag" /dev/null \
        </dev/null >"$dir/tty.out" 2>&1)
      rc=$?
      status_is 0
      grep -q "$(printf '\033')" "$dir/tty.out" && fail "terminal controls on the terminal"
      grep -qF -e "Usage: " -e "Tumbrix v3.3" "$dir/tty.out" || fail "no answer: $(head -3 "$dir/tty.out")"
      [ -z "$(ls -A "$dir/tty")" ] || fail "files were written: $(ls -A "$dir/tty")"
    done
  done
else
  echo "script(1) is not installed: the terminal cases are not run"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "the four flags and the kit's usage cases behave"
