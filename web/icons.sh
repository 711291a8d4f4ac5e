#!/usr/bin/env bash
# Renders the page's home-screen icons from the game's own hammer: the native
# game draws level 1 just after PLAY (menu gone, hammer at rest above the
# turntable) offscreen, and the square around the hammer becomes
#   OUT_DIR/icon-192.png, icon-512.png          (the hammer filling the square)
#   OUT_DIR/icon-maskable-512.png               (the same inside the safe circle
#                                                a launcher may cut it to)
#   OUT_DIR/apple-touch-icon.png                (180 px)
#
#   web/icons.sh NATIVE_CRUMBLO OUT_DIR
set -euo pipefail
game=${1:?usage: web/icons.sh NATIVE_CRUMBLO OUT_DIR}
out=${2:?usage: web/icons.sh NATIVE_CRUMBLO OUT_DIR}
[ -x "$game" ] || { echo "icons: $game is not the native game (build it first)" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fresh data folder, so the shot is level 1 whatever this machine has played.
"$game" --screenshot "$work/level1.png" --size 1080x1920 --press PlayBtnFunc@0.3 --seconds 1.5 \
  --data-dir "$work/data" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
# Debian's Python with Pillow (python3-pil, which python3-matplotlib brings).
if ! /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
  echo "icons: /usr/bin/python3 has no Pillow (apt-get install python3-pil; scripts/install-deps.sh brings it)" >&2
  exit 1
fi
/usr/bin/python3 "$here/icons.py" "$work/level1.png" "$out"
