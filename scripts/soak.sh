#!/usr/bin/env bash
# The long checks, run by a person before a release (scripts/test.sh keeps
# the short forms on every push): the bot plays 300 levels under the address
# and undefined-behaviour sanitizers, a saving game is killed 1,000 times,
# every loader is fuzzed for minutes, and the game and the validator read
# thousands of damaged copies of the content (CRUMBLO_MUTATIONS, 3,000).
#
#   scripts/soak.sh [LEVELS [KILLS [FUZZ_SECONDS]]]    (default 300 1000 300)
#
# CRUMBLO_JOBS sets the build parallelism (default: the cores this process
# may use).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
levels=${1:-300}
kills=${2:-1000}
fuzz_seconds=${3:-300}
jobs=${CRUMBLO_JOBS:-$(nproc 2>/dev/null || echo 2)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0

sanitized_levels() {
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCRUMBLO_WERROR=ON -DCRUMBLO_SANITIZE=ON \
    -DCRUMBLO_BENCH=OFF >/dev/null
  cmake --build build-sanitize --target crumblo -j "$jobs"
  local dir
  dir=$(mktemp -d)
  build-sanitize/crumblo --headless --autoplay "$levels" --seed 3 --data-dir "$dir" 2>&1 | sed '/^\[info\]/d' | tail -n 40
  rm -rf "$dir"
}

kill_test() { scripts/killtest.sh "$kills"; }

fuzz() { CRUMBLO_FUZZ_JOBS=$jobs scripts/fuzz.sh "$fuzz_seconds"; }

mutations() { scripts/mutate-content.sh "${CRUMBLO_MUTATIONS:-3000}"; }

scripts/install-deps.sh
stage "the bot plays $levels levels under the sanitizers" sanitized_levels
stage "kill test, $kills kills" kill_test
stage "fuzz, $fuzz_seconds s a target" fuzz
stage "damaged content, ${CRUMBLO_MUTATIONS:-3000} copies" mutations
stage_summary
echo "== soak passed =="
