#!/bin/sh
# The game's sound at a glance: renders the mixer's output of headless runs
# and draws their spectrogram into docs/sound.png (needs sox).
#   scripts/soundsheet.sh [BUILD_DIR]     (default: build)
# Left to right: level 1 from its start (the starter, the catch, idle, the
# engine rising to the level's top speed with the tyres rolling, the driving
# music under it), level 2 in the turbo mode (the gearbox changing up), level 3
# driven straight into its first obstacle (the hit and the body's thump),
# level 1 played through by the autopilot (driving, the completion, the coin
# count-up), and the menu with its music. The WAV files stay in
# BUILD_DIR/soundsheet/ to be listened to.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$repo/build"}
command -v sox >/dev/null || { echo "soundsheet: needs sox (apt-get install sox)" >&2; exit 1; }
cmake --build "$build" --target quorvel -j4 >/dev/null
out="$build/soundsheet"
mkdir -p "$out"
game="$build/quorvel"
data=$(mktemp -d)
"$game" --data-dir "$data" --headless --render-audio "$out/drive.wav" 8 >/dev/null
turbo=$(mktemp -d)
trap 'rm -rf "$data" "$turbo"' EXIT
echo "pref set speedSet int 2" | "$game" --data-dir "$turbo" --headless --script - >/dev/null
"$game" --data-dir "$turbo" --headless --mode 1 --level 2 --render-audio "$out/turbo.wav" 6 >/dev/null
"$game" --data-dir "$data" --headless --mode 1 --level 3 --render-audio "$out/hit.wav" 8 >/dev/null
"$game" --data-dir "$data" --headless --autopilot 1 1 --render-audio "$out/autopilot.wav" 30 >/dev/null
"$game" --data-dir "$data" --headless --scene MainMenu --render-audio "$out/menu.wav" 20 >/dev/null
sox "$out/drive.wav" "$out/turbo.wav" "$out/hit.wav" "$out/autopilot.wav" "$out/menu.wav" "$out/sheet.wav"
mkdir -p "$repo/docs"
sox "$out/sheet.wav" -n remix 1 rate 16k spectrogram -x 1800 -y 400 -z 90 \
  -t "quorvel: level start 0-8 s | turbo, the gearbox 8-14 s | a hit 14-22 s | autopilot level 1 to its completion 22-52 s | menu music 52-72 s" \
  -o "$repo/docs/sound.png"
echo "wrote $repo/docs/sound.png"
