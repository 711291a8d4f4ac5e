#!/usr/bin/env bash
# The include arrows of the code point one way. Each folder may include only
# itself and the folders ranked below it; folders of one rank stand beside each
# other and include none of each other. Prints every arrow that runs the
# other way and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lowest first. The game layer sits on the engine; the front end on everything.
ranks=(
  "engine"
  "state"
  "ui"
  "services"
  "objects player characters"
  "progress"
  "game"
  "app"
)

rank_of() {
  local i
  for i in "${!ranks[@]}"; do
    for f in ${ranks[$i]}; do [ "$f" = "$1" ] && { echo "$i"; return; }; done
  done
  echo -1
}

bad=0
for ((i = 0; i < ${#ranks[@]}; i++)); do
  for folder in ${ranks[$i]}; do
    [ -d "$folder" ] || continue
    while IFS= read -r line; do
      file=${line%%:*}
      target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
      [ "$target" = "$folder" ] && continue
      r=$(rank_of "$target")
      [ "$r" -lt 0 ] && continue  # not one of ours (tests/, tools/)
      if [ "$r" -ge "$i" ]; then
        echo "layers: $file includes $target/, which is not below $folder/: ${line#*:}"
        bad=1
      fi
    done < <(grep -rHE '^\s*#\s*include\s+"[^/"]+/' "$folder" --include='*.hpp' --include='*.cpp' || true)
  done
done
[ "$bad" -eq 0 ] && echo "layers: every include points down"

# Nor do the modules of the game layer and the front end include each other
# in a circle (a module is a .hpp/.cpp pair). The engine's core pieces lean on
# each other by design and stay out.
python3 scripts/include_cycles.py . state ui services objects player characters progress game app || bad=1
exit "$bad"
