#!/usr/bin/env bash
# Draws every level of both modes from above and tiles the pictures into one
# contact sheet (8 columns, labelled MODE-LEVEL), by default docs/levels.png.
#   scripts/contact-sheet.sh [GAME-BINARY] [OUTPUT.png]
# Needs xvfb-run (Debian: xvfb xauth) and ImageMagick's montage (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
game="${1:-build/quorvel}"
out="${2:-docs/levels.png}"
for tool in xvfb-run montage python3; do
  command -v "$tool" >/dev/null || { echo "contact-sheet: $tool is missing" >&2; exit 1; }
done
[ -x "$game" ] || { echo "contact-sheet: no game binary at $game (build it first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The level lists of the driving scene: "MODE LEVEL" a line, in play order.
python3 - content/scenes/GamePlay.json >"$work/levels.txt" <<'PY'
import json, sys
for obj in json.load(open(sys.argv[1]))["objects"]:
    for c in obj.get("components", []):
        if c.get("type") == "GameManager":
            for mode, key in ((1, "Levels"), (2, "Levels2")):
                for i in range(len(c.get(key, []))):
                    print(mode, i + 1)
PY

tiles=()
while read -r mode level; do
  name="$(printf '%d-%02d' "$mode" "$level")"
  xvfb-run -a -s '-screen 0 1600x900x24' "$game" --data-dir "$work/data" --content content \
    --render-level "$mode" "$level" "$work/$name.png" >"$work/log.txt" 2>&1 ||
    { cat "$work/log.txt" >&2; echo "contact-sheet: level $name was not drawn" >&2; exit 1; }
  tiles+=(-label "$name" "$work/$name.png")
done <"$work/levels.txt"

# The labels in the game's own font when fontconfig finds it.
font="$(fc-match -f '%{file}' 'DejaVu Sans:bold' 2>/dev/null || true)"
mkdir -p "$(dirname "$out")"
montage "${tiles[@]}" -tile 8x -geometry 256x144+4+4 ${font:+-font "$font"} -pointsize 14 \
  -background '#20242a' -fill white \
  -strip -depth 8 "$out"
echo "contact-sheet: $(wc -l <"$work/levels.txt") levels in $out ($(du -k "$out" | cut -f1) KB)"
