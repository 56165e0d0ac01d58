#!/usr/bin/env bash
# Checks every quoted include under src/ against the layers, as the build
# sees them: a file may include only headers its layer's include folders hold
# (cmake/Layers.cmake writes, per layer, its files and those folders into
# BUILD/layers). The compiler already refuses a wrong-way include; this also
# reads the lines a build skips (#ifdef branches of the other platforms) and
# prints the count of arrows that run against the layers.
#   scripts/layer-check.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[ -d "$build/layers" ] || { echo "layer-check: no $build/layers; configure the build first" >&2; exit 2; }
python3 - "$build/layers" <<'PY'
import os, re, sys
root = sys.argv[1]
layers = sorted(f[:-len(".files")] for f in os.listdir(root) if f.endswith(".files"))
owner, dirs = {}, {}
for name in layers:
    for f in open(os.path.join(root, name + ".files")).read().split():
        owner[f] = name
    inc = os.path.join(root, name + ".includes")
    if not os.path.exists(inc):
        sys.exit(f"layer-check: {inc} missing; run the generate step (cmake -S . -B BUILD)")
    dirs[name] = [d for d in open(inc).read().split("\n") if d.strip()]
include = re.compile(r'\s*#\s*include\s*"([^"]+)"')
wrong = []
for f, name in sorted(owner.items()):
    for n, line in enumerate(open(os.path.join("src", f), errors="replace"), 1):
        m = include.match(line)
        if not m:
            continue
        header = m.group(1)
        if "/" not in header:  # beside the file: it must be of the same layer
            sibling = os.path.join(os.path.dirname(f), header)
            if owner.get(sibling, name) != name:
                wrong.append(f"src/{f}:{n}: {name} includes {sibling} of {owner[sibling]}")
            continue
        if not any(os.path.exists(os.path.join(d, header)) for d in dirs[name]):
            where = owner.get(header, "no layer")
            wrong.append(f"src/{f}:{n}: {name} includes {header} of {where}")
for w in wrong:
    print(w)
print(f"layer-check: {len(owner)} files in {len(layers)} layers; {len(wrong)} includes against the layers")
sys.exit(1 if wrong else 0)
PY
