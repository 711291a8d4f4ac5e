#!/usr/bin/env bash
# Everything that must pass before a push, as CI runs it: installs what is
# missing, builds with warnings as errors and runs every test (and compiles
# every source once more with clang and libc++, as the phones do); builds
# again with the address and undefined-behaviour sanitizers, runs the tests
# once more and lets the bot play every block set once under them; kills a
# saving game a few times; builds the web page and plays it in headless
# Chromium. The long forms (hundreds of sanitized levels, a thousand kills,
# minutes of fuzzing) are in scripts/soak.sh, for before a release.
#
# CRUMBLO_JOBS sets the build and test parallelism (default: the cores this
# process may use). CRUMBLO_SKIP_WEB=1 leaves out the web stage. CRUMBLO_CI=1
# (set by .ci/run) builds with line tables only (-g1) instead of full debug
# information: a backtrace still names every file and line, and each build
# takes about a third less; it stays in build/ and build-sanitize/ until
# they are configured again. Each stage prints its time, and the last lines
# sum them up.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
jobs=${CRUMBLO_JOBS:-$(nproc 2>/dev/null || echo 2)}
normal_flags=()
sanitize_flags=()
if [ "${CRUMBLO_CI:-0}" = 1 ]; then
  normal_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
  sanitize_flags=(-DCMAKE_CXX_FLAGS_DEBUG="-g1")
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0

deps() { scripts/install-deps.sh; }

build_and_test() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCRUMBLO_WERROR=ON -DCRUMBLO_LIBCXX_CHECK=ON \
    ${normal_flags[@]+"${normal_flags[@]}"} >/dev/null
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs"
}

sanitizer_build_and_test() {
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCRUMBLO_WERROR=ON -DCRUMBLO_SANITIZE=ON \
    -DCRUMBLO_BENCH=OFF ${sanitize_flags[@]+"${sanitize_flags[@]}"} >/dev/null
  cmake --build build-sanitize -j "$jobs"
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
}

# The human-like player plays every shipped block set once, each on its own
# (a lost run is fine: what fails is a sanitizer's report or a worker that
# stops), then the bot wins the first 12 levels taking every offer.
sanitized_bot() {
  local dir
  dir=$(mktemp -d)
  build-sanitize/crumblo --difficulty-report "$dir/report.json" --runs 1 --data-dir "$dir/sets" 2>&1 |
    sed '/^\[info\]/d' | tail -n 2
  python3 -c 'import json,sys; print("block sets played:", len(json.load(open(sys.argv[1]))["blockSets"]))' "$dir/report.json"
  build-sanitize/crumblo --headless --autoplay 12 --take-offers --seed 3 --data-dir "$dir/bot" 2>&1 |
    sed '/^\[info\]/d' | tail -n 2
  rm -rf "$dir"
}

kill_test() { scripts/killtest.sh "${CRUMBLO_KILLS:-20}"; }

# The page, with its manifest, icons and service worker beside it, played in
# headless Chromium; the native game renders the icons and plays the bot the
# page's bot is compared with.
web() {
  CRUMBLO_JOBS=$jobs scripts/web.sh
  web/package.sh build-web build/crumblo
  tests/web/run.sh build-web --native build/crumblo
}

stage "dependencies" deps
stage "build and test" build_and_test
stage "sanitizer build and test" sanitizer_build_and_test
stage "sanitized bot, every block set" sanitized_bot
stage "kill test" kill_test
if [ "${CRUMBLO_SKIP_WEB:-0}" != 1 ]; then stage "web build and browser tests" web; fi
stage_summary
echo "== all tests passed =="
