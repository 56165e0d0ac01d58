#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# Release build, once under AddressSanitizer and UndefinedBehaviorSanitizer;
# then runs each fuzz target for a bounded time (scripts/fuzz.sh; FUZZ_SECONDS
# sets the time per target); last it builds the browser build and plays it in
# headless Chromium at a phone's size (scripts/web.sh test). The browser
# build's libraries are built once into a cache outside the clone and reused
# by later runs (the README's Test section has the figures).
# QUORVEL_WEB_TEST=0 leaves the browser out, for a machine that cannot
# install emscripten or chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"

# A warning fails CI (-DQUORVEL_WERROR=ON); a developer build only warns.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# -O1, as the sanitizers' own guides suggest: every test loads the content,
# and at -O0 the sanitized tests took more CPU than all the builds together.
# Warnings fail the Release build above; at -O1 GCC warns falsely inside
# libstdc++ (maybe-uninitialized, clobbered), so here they only warn.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCHMARKS=OFF -DQUORVEL_WERROR=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# The levels' margin cases (every car in every level, perturbed drives: some
# 800 autopilot runs) prove the content, not the code: the Release run above
# plays them all, and the sanitizers see the same code in the forty-level
# autopilot tests. Under the sanitizers they would double the run.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^Shipped/(EveryCar|Perturbed)\.'

bash scripts/fuzz.sh

if [ "${QUORVEL_WEB_TEST:-1}" != 0 ]; then
  bash scripts/web.sh test
fi
