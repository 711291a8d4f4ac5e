#!/usr/bin/env bash
# Kills a game that is saving progress N times (default 100) at random
# moments on one data folder, then inside a purchase and inside level credits
# (right after one write of their commit), and checks the store after each
# kill (tools/killtest.cpp). Builds the game, the killer library and the test
# in build/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-100}
build=${CRUMBLO_BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target crumblo_killtest crumblo_content >/dev/null
exec "$build/crumblo_killtest" --kills "$kills" --seed "${CRUMBLO_KILLTEST_SEED:-1}"
