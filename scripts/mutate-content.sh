#!/usr/bin/env bash
# The long content soak: N mutations of the shipped content (3,000 unless
# told) under the address and undefined-behaviour sanitizers, each run with a
# time and a memory limit; the cases that fail are kept under
# build-sanitize/mutations/. Further arguments go to tools/mutate_content.py
# (--seed, --jobs, --only N to make one case again).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCRUMBLO_WERROR=ON -DCRUMBLO_SANITIZE=ON \
  -DCRUMBLO_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
exec python3 tools/mutate_content.py --game build-sanitize/crumblo --count "${1:-3000}" --jobs "$jobs" \
  --keep build-sanitize/mutations "${@:2}"
