#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# Release build, once under AddressSanitizer and UndefinedBehaviorSanitizer;
# then runs each fuzz target for a bounded time (scripts/fuzz.sh; FUZZ_SECONDS
# sets the time per target). With QUORVEL_WEB_TEST=1 it also builds the
# browser build and plays it in headless Chromium (scripts/web.sh test). That
# is off by default: on a fresh two-core machine the browser build's first
# set-up adds 12 to 19 minutes to the rest (the README's Test section has the
# figures); later runs reuse its cache.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"

# A warning fails CI (-DQUORVEL_WERROR=ON); a developer build only warns.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCHMARKS=OFF -DQUORVEL_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
# The levels' margin cases (every car in every level, perturbed drives: some
# 800 autopilot runs) prove the content, not the code: the Release run above
# plays them all, and the sanitizers see the same code in the forty-level
# autopilot tests. Under the sanitizers they would double the run.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^Shipped/(EveryCar|Perturbed)\.'

bash scripts/fuzz.sh

if [ "${QUORVEL_WEB_TEST:-0}" = 1 ]; then
  bash scripts/web.sh test
fi
