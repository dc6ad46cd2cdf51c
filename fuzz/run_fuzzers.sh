#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a number of seconds each, one after
# the other: fuzz/run_fuzzers.sh BUILD_DIR SECONDS [SEED]. New inputs go to
# BUILD_DIR/fuzz-corpus/NAME (the seeds in fuzz/corpus/NAME are only read), a
# failing input to BUILD_DIR/fuzz-artifacts/. Any crash, leak, undefined
# behaviour, hang or memory blow-up fails the run; the figures of each target
# are printed at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:?build directory}" && pwd)
seconds=${2:-60}
seed=${3:-}

export HVKCONSOLE=none
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/fuzz/lsan_suppressions.txt:print_suppressions=0

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
failed=()
summary=()
for source in "$root"/fuzz/*_fuzz.cc; do
  name=$(basename "$source" .cc)
  program="$build/fuzz/$name"
  if [ ! -x "$program" ]; then
    echo "fuzz: $program is missing (build the fuzz_targets target first)" >&2
    exit 1
  fi
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  log="$build/fuzz-logs/$name.log"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096
        -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-")
  [ -n "$seed" ] && args+=(-seed="$seed")
  echo "fuzz: $name for ${seconds}s"
  # The target's first corpus is the working one; the committed seeds are read.
  "$program" "${args[@]}" "$corpus" "$root/fuzz/corpus/$name" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  units=$(find "$corpus" -type f | wc -l)
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    echo "fuzz: $name FAILED (exit $status); the report:" >&2
    grep -v '^INFO:\|^#[0-9]' "$log" | head -80 >&2
    summary+=("$(printf '%-22s FAILED, see %s' "$name" "$log")")
  else
    summary+=("$(printf '%-22s %10s runs, %5s inputs in its corpus' "$name" "${runs:-?}" "$units")")
  fi
done

echo
echo "fuzz: ${seconds}s per target${seed:+, seed $seed}"
printf '  %s\n' "${summary[@]}"
if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzz: failing targets: ${failed[*]} (inputs in $build/fuzz-artifacts)" >&2
  exit 1
fi
