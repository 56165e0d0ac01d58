#!/usr/bin/env bash
# Makes the shipped models and textures (content/models, content/textures)
# with the generator in tools/art. Deterministic: running it twice changes
# nothing, and the suite checks that the committed files are what it makes.
#
# usage: scripts/make-art.sh [OUT]   (OUT defaults to content/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/content}"
if [ "$out" = "$root/content" ]; then
  # Start clean so a model the generator no longer makes does not linger.
  rm -rf "$root/content/models" "$root/content/textures"
fi
python3 "$root/tools/art/make_art.py" "$out"
