#!/usr/bin/env bash
# Replays fuzz inputs against an ordinary build of the game: each content
# input (a path, a newline, the file's text) as that file of a copy of the
# content folder, each script input as a driver script. The inputs are the
# fuzzers' corpora and, on top, seeded mutants of the seeds (bytes
# overwritten, cut short, a stretch repeated). Every run must end with a
# clean message: exit 0, 1 (a script error, one JSON line) or 2 (bad
# content, one line), no signal, no hang, no sanitizer report.
#
#   fuzz/replay-release.sh BUILD-DIR RUN-DIR [MUTANTS] [SEED]
# RUN-DIR is scripts/fuzz.sh's run directory (its corpus-* and seeds-*
# folders); MUTANTS of each kind are added (default 300), from SEED (default 1).
set -uo pipefail
cd "$(dirname "$0")/.."
build="$1"
run="$2"
mutants="${3:-300}"
RANDOM="${4:-1}"
game="$build/quorvel"
work="$(mktemp -d /tmp/quorvel-replay-XXXXXX)"
trap 'rm -rf "$work"' EXIT

clean=0
bad=0
check() {  # name rc stdout stderr
  local name="$1" rc="$2" out="$3" err="$4"
  if [ "$rc" -gt 2 ] || grep -qE 'Sanitizer|runtime error|terminate called|Aborted|Segmentation' "$err"; then
    bad=$((bad + 1))
    echo "NOT CLEAN ($rc): $name" >&2
    head -c 600 "$err" >&2
    return
  fi
  if [ "$rc" -eq 1 ] && ! tail -n 1 "$out" | grep -q '"error"'; then
    bad=$((bad + 1))
    echo "NO ERROR LINE: $name" >&2
    return
  fi
  clean=$((clean + 1))
}

# Writes a mutant of file $1 to $2, keeping its first $3 lines as they are.
mutate() {
  local from="$1" to="$2" keep="$3"
  head -n "$keep" "$from" >"$to"
  tail -n +"$((keep + 1))" "$from" >"$work/body"
  local size
  size=$(stat -c %s "$work/body")
  [ "$size" -gt 0 ] || size=1
  case $((RANDOM % 3)) in
    0)  # a few bytes overwritten
      for _ in $(seq $((RANDOM % 8 + 1))); do
        printf "\\x$(printf %02x $((RANDOM % 256)))" |
          dd of="$work/body" bs=1 seek=$(((RANDOM * 32768 + RANDOM) % size)) conv=notrunc status=none
      done ;;
    1)  # cut short
      truncate -s $(((RANDOM * 32768 + RANDOM) % size)) "$work/body" ;;
    2)  # a stretch repeated many times
      local at=$(((RANDOM * 32768 + RANDOM) % size)) len=$((RANDOM % 64 + 1)) times=$((RANDOM % 2000 + 2))
      tail -c +"$((at + 1))" "$work/body" | head -c "$len" >"$work/stretch"
      while [ "$(stat -c %s "$work/stretch")" -lt $((len * times)) ] && [ -s "$work/stretch" ]; do
        cat "$work/stretch" "$work/stretch" >"$work/stretch2"
        mv "$work/stretch2" "$work/stretch"
      done
      { head -c "$at" "$work/body"
        head -c $((len * times)) "$work/stretch"
        tail -c +"$((at + 1))" "$work/body"; } >"$work/body2"
      mv "$work/body2" "$work/body" ;;
  esac
  cat "$work/body" >>"$to"
}

mkdir -p "$work/mutants-content" "$work/mutants-driver"
for kind in content driver; do
  seeds=("$run"/seeds-$kind/*)
  keep=$([ "$kind" = content ] && echo 1 || echo 0)
  for i in $(seq "$mutants"); do
    mutate "${seeds[$((RANDOM % ${#seeds[@]}))]}" "$work/mutants-$kind/$i" "$keep"
  done
done

cp -r content "$work/content"
printf 'load MainMenu\nload GamePlay\nframes 10\nlog\n' >"$work/play.qvs"
n=0
for f in "$run"/corpus-content/* "$run"/seeds-content/* "$work"/mutants-content/*; do
  rel="$(head -n 1 "$f")"
  case "$rel" in *..* | /* | "") continue ;; esac
  [ -f "content/$rel" ] || continue
  tail -n +2 "$f" >"$work/content/$rel"
  rm -rf "$work/data"
  timeout 60 "$game" --headless --content "$work/content" --script "$work/play.qvs" --data-dir "$work/data" \
    >"$work/out" 2>"$work/err"
  check "content $f ($rel)" $? "$work/out" "$work/err"
  cp "content/$rel" "$work/content/$rel"
  n=$((n + 1))
done
echo "content inputs replayed: $n"

m=0
for f in "$run"/corpus-driver/* "$run"/seeds-driver/* "$work"/mutants-driver/*; do
  rm -rf "$work/data"
  timeout 60 "$game" --headless --script "$f" --data-dir "$work/data" >"$work/out" 2>"$work/err"
  check "script $f" $? "$work/out" "$work/err"
  m=$((m + 1))
done
echo "scripts replayed: $m"
echo "clean: $clean, not clean: $bad"
[ "$bad" -eq 0 ]
