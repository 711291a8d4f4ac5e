#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Extra arguments go to
# the game (for example: scripts/run.sh --headless --seconds 3 --dump-state).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target crumblo
exec build/crumblo "$@"
