#!/usr/bin/env bash
# make play: a LOCAL game on this terminal against a fresh copy of the demo
# board (or of the board directory given second), so every run starts with an
# empty play register. The copy stays in BUILD/play afterwards, with the caller
# log and the files the game wrote. The door leaves its last screen on the
# terminal when it ends.
# Usage: play.sh [BUILD [BOARD]].
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
source_board=${2:-$top/demo/board}
case $build in /*) out=$build ;; *) out=$top/$build ;; esac
[ -d "$source_board" ] || { echo "play.sh: no board directory $source_board" >&2; exit 2; }
board="$out/play"
rm -rf "$board"
mkdir -p "$board"
cp -a "$source_board/." "$board/"
cd "$board"
status=0
"$out/tumbrx" TUMBRX.CNF . LOCAL || status=$?
echo "tumbrx ended with exit code $status; the board's files are in $board"
exit "$status"
