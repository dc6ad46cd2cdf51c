#!/usr/bin/env bash
# make play: a LOCAL game on this terminal against a fresh copy of the demo
# board, so every run starts with an empty play register. The copy stays in
# BUILD/play afterwards, with the caller log and the files the game wrote.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) out=$build ;; *) out=$top/$build ;; esac
board="$out/play"
rm -rf "$board"
mkdir -p "$board"
cp -a "$top/demo/board/." "$board/"
cd "$board"
status=0
"$out/tumbrx" TUMBRX.CNF . LOCAL || status=$?
echo "tumbrx ended with exit code $status; the board's files are in $board"
exit "$status"
