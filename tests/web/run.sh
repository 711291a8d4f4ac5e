#!/usr/bin/env bash
# Installs the browser tests' pinned npm packages when they are missing and
# plays a web build in headless Chromium (see run.mjs).
#   tests/web/run.sh BUILD_WEB_DIR [--native PATH] [--only phone|wide|autoplay|update]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/puppeteer-core" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$here/run.mjs" "$@"
