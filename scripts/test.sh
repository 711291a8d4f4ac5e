#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test (and compiles every source once more with clang and libc++, as
# the phones do); then builds again with the address and undefined-behaviour
# sanitizers and runs the tests once more.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== build and test =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCRUMBLO_WERROR=ON -DCRUMBLO_LIBCXX_CHECK=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build and test =="
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCRUMBLO_WERROR=ON -DCRUMBLO_SANITIZE=ON \
  -DCRUMBLO_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
(
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
  echo "== the bot plays 300 levels under the sanitizers =="
  build-sanitize/crumblo --headless --autoplay 300 --seed 3 --data-dir "$(mktemp -d)" 2>&1 | grep -v '^\[info\]' | tail -n 40
)

# A saving game killed 100 times; then every loader fuzzed for a minute.
echo "== kill test =="
scripts/killtest.sh 100

if command -v clang++ >/dev/null; then
  echo "== fuzz =="
  scripts/fuzz.sh 60
fi
echo "== all tests passed =="
