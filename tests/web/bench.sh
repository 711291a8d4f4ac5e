#!/usr/bin/env bash
# Prints the page's figures (see bench.mjs): first-visit transfer, navigation
# to the first menu frame, and a level's frame times beside the native window's.
#   tests/web/bench.sh BUILD_WEB_DIR [--native PATH] [--runs N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/puppeteer-core" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$here/bench.mjs" "$@"
