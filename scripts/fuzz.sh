#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), makes their seed corpora from the repository
# (the shipped content, the driver scripts of the tests, a store the game
# writes) and runs each target for a bounded time. Fails on any crash, leak
# or timeout; the input that caused it is left in the run directory.
#
# Settings (environment):
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_BUILD     build directory (default build-fuzz)
#   FUZZ_TARGETS   which targets (default "content driver prefs recording")
#   FUZZ_SEED      the fuzzers' random seed (default 1). A fixed seed makes a
#                  run repeatable: a slower machine explores a prefix of the
#                  same inputs, so CI fails only on what a run here would find.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD:-build-fuzz}"
targets="${FUZZ_TARGETS:-content driver prefs recording}"
seed="${FUZZ_SEED:-1}"
run="$build/fuzz-run"
jobs="$(nproc)"

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target quorvel $(for t in $targets; do echo "fuzz_$t"; done)

rm -rf "$run"
mkdir -p "$run"

# --- seed corpora, made fresh from the repository ---------------------------

# Content: one input per shipped file, its path, a newline, its text.
mkdir -p "$run/seeds-content"
n=0
while IFS= read -r -d '' f; do
  rel="${f#content/}"
  { printf '%s\n' "$rel"; cat "$f"; } >"$run/seeds-content/$(printf '%03d' "$n")"
  n=$((n + 1))
done < <(find content -type f -name '*.json' -print0 | sort -z)

# Scripts: every raw-string script of the driver tests, one input each.
mkdir -p "$run/seeds-driver"
awk -v dir="$run/seeds-driver" '
  !inside && /R"\(/ { inside = 1; n++; file = sprintf("%s/%03d", dir, n); sub(/.*R"\(/, ""); }
  inside {
    if (index($0, ")\"")) { sub(/\)".*/, ""); if (length($0)) print > file; close(file); inside = 0; next }
    print > file
  }' tests/*driver*_test.cpp
printf 'load MainMenu\npref dump\nlog\nevents\nsounds\n' >"$run/seeds-driver/menu"

# Store files: an empty one and one the game writes while it plays.
mkdir -p "$run/seeds-prefs" "$run/store"
: >"$run/seeds-prefs/empty"
cat >"$run/store.qvs" <<'SCRIPT'
load MainMenu
set MainMenu::_current_level 1
load GamePlay
call GameManager._accelerate true
seconds 1
set GameManager._vehicles:position [0, 0.3, 18]
seconds 4
pref set level12 text "01:05"
pref set ratio float 0.25
load MainMenu
SCRIPT
ASAN_OPTIONS=detect_leaks=0 "$build/quorvel" --headless --script "$run/store.qvs" --data-dir "$run/store" >/dev/null
cp "$run/store/prefs.db" "$run/seeds-prefs/played"

# Recordings: two autopilot runs and a short scripted one.
mkdir -p "$run/seeds-recording"
for level in 3 16; do
  ASAN_OPTIONS=detect_leaks=0 "$build/quorvel" --headless --autopilot 1 "$level" \
    --record "$run/seeds-recording/autopilot-$level" >/dev/null || true
done
printf 'load GamePlay\ncall GameManager._accelerate true\nseconds 2\ncall GameManager.AdjustSpeed\nseconds 1\n' >"$run/drive.qvs"
ASAN_OPTIONS=detect_leaks=0 "$build/quorvel" --headless --script "$run/drive.qvs" --data-dir "$run/store" \
  --record "$run/seeds-recording/scripted" >/dev/null

# --- the runs ---------------------------------------------------------------

status=0
summary=()
for t in $targets; do
  mkdir -p "$run/corpus-$t"
  log="$run/$t.log"
  echo "fuzz_$t: $seconds s"
  set +e
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$t" "$run/corpus-$t" "$run/seeds-$t" \
    -seed="$seed" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$run/$t-" >"$log" 2>&1
  rc=$?
  set -e
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
  if [ "$rc" -ne 0 ]; then
    status=1
    summary+=("fuzz_$t: FAILED (exit $rc) after $execs executions; see $log and $run/$t-*")
    tail -n 60 "$log" >&2
  else
    summary+=("fuzz_$t: $execs executions, no crash, leak or timeout")
  fi
done
printf '%s\n' "${summary[@]}"
exit "$status"
