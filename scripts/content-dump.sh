#!/bin/sh
# Takes the canonical dump of the loaded content again, on purpose: run it
# only after a change that is meant to alter what the content loads, and
# commit tests/data/content-dump.json with that change. A rewrite of the
# content files that should load the same must leave the dump as it is.
#
#   scripts/content-dump.sh [BUILD_DIR]     (default: build)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$repo/build"}
cmake --build "$build" --target quorvel_tests -j4 >/dev/null
QUORVEL_WRITE_CONTENT_DUMP="$repo/tests/data/content-dump.json" \
  "$build/tests/quorvel_tests" --gtest_filter='ContentDump.TheLoadedContentMatchesTheFixture' >/dev/null
echo "wrote $repo/tests/data/content-dump.json"
