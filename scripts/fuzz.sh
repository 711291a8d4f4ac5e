#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, with clang's libFuzzer and the address and
# undefined-behaviour sanitizers) and runs each for SECONDS (default 60),
# as many at once as there are cores (CRUMBLO_FUZZ_JOBS to choose). Prints
# one line per target and fails when any crashed; the input that crashed it
# is kept under build-fuzz/crashes/<target>/, and each run's log under
# build-fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${CRUMBLO_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${CRUMBLO_FUZZ_BUILD_DIR:-build-fuzz}
command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (scripts/install-deps.sh installs it)"; exit 1; }

CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCRUMBLO_FUZZ=ON \
  -DCRUMBLO_BENCH=OFF >/dev/null
cmake --build "$build" --target crumblo_fuzz -j "$jobs" >/dev/null
targets=()
for f in "$build"/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done

# The store target writes a data folder per input: keep it in memory when we can.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0

run_one() {
  local name=$1
  local corpus="$build/corpus/$name" crashes="$build/crashes/$name" log="$build/logs/$name.log"
  mkdir -p "$corpus" "$crashes" "$build/logs"
  rm -f "$crashes"/*
  # New inputs go to the build's corpus; the seeds in fuzz/corpus stay as they are.
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
    echo 0 >"$build/logs/$name.rc"
  else
    echo 1 >"$build/logs/$name.rc"
  fi
}
export -f run_one
export build seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

failed=0
for name in "${targets[@]}"; do
  log="$build/logs/$name.log"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  corp=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  if [ "$(cat "$build/logs/$name.rc")" = 0 ]; then
    result=ok
  else
    failed=1
    reproducer=$(ls "$build/crashes/$name"/* 2>/dev/null | head -1)
    result="CRASHED: ${reproducer:-no reproducer written} (log $log)"
  fi
  printf 'fuzz %-8s %10s runs  cov %6s  corpus %6s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${corp:-?}" "$result"
done
exit "$failed"
