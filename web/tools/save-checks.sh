#!/usr/bin/env bash
# Writes the results of a library's configure checks (HAVE_..., as CMake
# cached them) into web/deps/NAME-checks.cmake, for scripts/web.sh to preload
# with `cmake -C`: each check starts emcc, and emcc takes seconds to start, so
# SDL2's hundred-odd checks are most of a fresh machine's set-up. The file
# records what the results depend on (the source folder and emcc's version);
# web.sh preloads it only when both match, else configures from scratch.
# Usage: web/tools/save-checks.sh NAME BUILD_DIR SOURCE_DIR
set -euo pipefail
name="$1"
bdir="$2"
src="$3"
out="$(dirname "$0")/../deps/$name-checks.cmake"
key="$(basename "$src") / $(emcc --version | sed -n 1p)"
{
  echo "# The configure checks of $name for emscripten, as CMake found them."
  echo "# Made by web/tools/save-checks.sh; scripts/web.sh preloads this only for:"
  echo "# key: $key"
  grep -E '^(HAVE_[A-Za-z0-9_]+|LIBC_[A-Za-z0-9_]+|STDC_HEADERS):INTERNAL=' "$bdir/CMakeCache.txt" | sort |
    sed -E 's/^([A-Za-z0-9_]+):INTERNAL=(.*)$/set(\1 "\2" CACHE INTERNAL "")/'
} >"$out"
echo "wrote $out ($(grep -c '^set(' "$out") checks)"
