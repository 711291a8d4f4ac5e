#!/usr/bin/env bash
# Puts the page's own files beside an emscripten build of the game (which
# was linked with --shell-file web/shell.html): the web app manifest, the
# home-screen icons rendered from the native game's hammer, and the service
# worker with the list of the build's files and a version made from their
# contents. Run it after every build of the page.
#
#   web/package.sh BUILD_WEB_DIR NATIVE_CRUMBLO
set -euo pipefail
out=${1:?usage: web/package.sh BUILD_WEB_DIR NATIVE_CRUMBLO}
game=${2:?usage: web/package.sh BUILD_WEB_DIR NATIVE_CRUMBLO}
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$out/index.html" ] || { echo "package: $out/index.html is missing (build the page first)" >&2; exit 1; }

cp "$here/manifest.webmanifest" "$out/"
# The icons change only with the game's look: render them when the game is newer.
if [ ! -f "$out/icon-512.png" ] || [ "$game" -nt "$out/icon-512.png" ] || [ "$here/icons.py" -nt "$out/icon-512.png" ]; then
  "$here/icons.sh" "$game" "$out"
fi

# Everything the page loads, by name: the page, emscripten's script, wasm and
# data, the manifest and the icons. The page itself is cached as "./".
files=()
for f in "$out"/*.js "$out"/*.wasm "$out"/*.data "$out"/*.webmanifest "$out"/*.png; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  [ "$name" = sw.js ] && continue
  files+=("$name")
done
version=$( (cd "$out" && cat index.html "${files[@]}") | sha256sum | cut -c1-16)
list="'./'"
for name in "${files[@]}"; do list+=", '$name'"; done
sed -e "s|@BUILD_VERSION@|$version|" -e "s|/\* @BUILD_FILES@ \*/|$list|" "$here/sw.js" >"$out/sw.js.tmp"
mv "$out/sw.js.tmp" "$out/sw.js"
echo "package: $out: service worker $version caches ./ ${files[*]}"
