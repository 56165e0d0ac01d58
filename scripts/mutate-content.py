#!/usr/bin/env python3
"""Seeded mutation campaign over the content folder.

Each round breaks one shipped content file in one way (a value of another
JSON type, null, deep nesting, a huge list, a long path, a number beyond its
range, truncation, random bytes, ...), runs the game's content load on the
result and sorts the outcome:

  loaded    the game took the file (exit 0)
  clean     refused with status 2 and one line on stderr
  unclear   another status, or not exactly one line on stderr
  abort     ended by a signal (an uncaught exception aborts, a stack overflow
            is a SIGSEGV)
  hang      still running after the time limit

With --level-start the game also builds the driving scene and plays its
first three seconds, so mutations the loader takes are exercised as well.
Cases other than loaded/clean are kept under --keep for replaying.

  scripts/mutate-content.py --binary build/quorvel --rounds 400 --seed 1
"""

import argparse
import collections
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def content_files(root):
    out = []
    for base, _, names in os.walk(root):
        for n in names:
            if n.endswith(".json"):
                out.append(os.path.relpath(os.path.join(base, n), root))
    return sorted(out)


def nodes(j, path=()):
    """Every (path, value) of a JSON document, the root included."""
    yield path, j
    if isinstance(j, dict):
        for k, v in j.items():
            yield from nodes(v, path + (k,))
    elif isinstance(j, list):
        for i, v in enumerate(j):
            yield from nodes(v, path + (i,))


def replace(j, path, value):
    if not path:
        return value
    cur = j
    for p in path[:-1]:
        cur = cur[p]
    cur[path[-1]] = value
    return j


def other_type(rng, v):
    choices = ["text", 0.1, 7, True, None, [], {}, [1, 2], {"x": 1}]
    choices = [c for c in choices if type(c) is not type(v)]
    return rng.choice(choices)


def nested(depth):
    return "[" * depth + "0" + "]" * depth


# ---- mutations: each takes (rng, rel, text, doc) and returns new text ----

def m_type_swap(rng, rel, text, doc):
    path, v = rng.choice(list(nodes(doc))[1:] or [((), doc)])
    return json.dumps(replace(doc, path, other_type(rng, v)))


def m_null(rng, rel, text, doc):
    path, _ = rng.choice(list(nodes(doc))[1:] or [((), doc)])
    return json.dumps(replace(doc, path, None))


def m_drop_key(rng, rel, text, doc):
    objs = [(p, v) for p, v in nodes(doc) if isinstance(v, dict) and v]
    if not objs:
        return m_type_swap(rng, rel, text, doc)
    path, v = rng.choice(objs)
    del v[rng.choice(list(v))]
    return json.dumps(doc)


def m_deep_nesting(rng, rel, text, doc):
    path, _ = rng.choice(list(nodes(doc))[1:] or [((), doc)])
    marker = "\"__deep__\""
    depth = rng.choice([63, 64, 65, 1000, 100000])
    return json.dumps(replace(doc, path, "__deep__")).replace(marker, nested(depth), 1)


def m_huge_list(rng, rel, text, doc):
    lists = [(p, v) for p, v in nodes(doc) if isinstance(v, list) and v]
    if not lists:
        return m_type_swap(rng, rel, text, doc)
    path, v = rng.choice(lists)
    # Up to 10001 times, within about 20 MB of text.
    times = min(rng.choice([100, 1000, 10001]), max(2, 20_000_000 // (len(json.dumps(v)) + 1)))
    return json.dumps(replace(doc, path, v * times))


def m_long_text(rng, rel, text, doc):
    texts = [(p, v) for p, v in nodes(doc) if isinstance(v, str)]
    if not texts:
        return m_type_swap(rng, rel, text, doc)
    path, v = rng.choice(texts)
    long = rng.choice(["a" * 300, "../" * 100 + "x", "/" + "b" * 5000, "a/" * 2000, "x\u0000y", "\n" * 3])
    return json.dumps(replace(doc, path, long))


def m_long_use(rng, rel, text, doc):
    uses = [(p, v) for p, v in nodes(doc) if isinstance(v, dict) and "use" in v]
    if not uses:
        return m_long_text(rng, rel, text, doc)
    path, v = rng.choice(uses)
    v["use"] = rng.choice(["a" * 300, "../scenes/GamePlay", "/etc/hostname", "", "pieces/" + "c" * 250])
    return json.dumps(doc)


def m_big_number(rng, rel, text, doc):
    nums = [(p, v) for p, v in nodes(doc) if isinstance(v, (int, float)) and not isinstance(v, bool)]
    if not nums:
        return m_type_swap(rng, rel, text, doc)
    path, _ = rng.choice(nums)
    big = rng.choice(["1e39", "-1e39", "1e999", "4294967298", "-9223372036854775809", "18446744073709551616", "1e-400"])
    return json.dumps(replace(doc, path, "__big__")).replace("\"__big__\"", big, 1)


def m_truncate(rng, rel, text, doc):
    return text[: rng.randrange(len(text) + 1)]


def m_random_bytes(rng, rel, text, doc):
    data = bytearray(text.encode())
    for _ in range(rng.choice([1, 2, 8, 64])):
        pos = rng.randrange(len(data) + 1)
        op = rng.random()
        if op < 0.4 and pos < len(data):
            data[pos] = rng.randrange(256)
        elif op < 0.7:
            data[pos:pos] = bytes([rng.randrange(256)])
        elif pos < len(data):
            del data[pos]
    return bytes(data)


def m_duplicate_children(rng, rel, text, doc):
    kids = [(p, v) for p, v in nodes(doc) if isinstance(v, dict) and isinstance(v.get("children"), list) and v["children"]]
    if not kids:
        return m_huge_list(rng, rel, text, doc)
    path, v = rng.choice(kids)
    times = min(rng.choice([50, 500]), max(2, 20_000_000 // (len(json.dumps(v["children"])) + 1)))
    v["children"] = v["children"] * times
    return json.dumps(doc)


MUTATIONS = [
    m_type_swap, m_type_swap, m_null, m_drop_key, m_deep_nesting, m_huge_list, m_long_text, m_long_use,
    m_big_number, m_truncate, m_random_bytes, m_duplicate_children,
]


def run_game(binary, content, data, level_start, timeout):
    args = [binary, "--headless", "--content", content, "--data-dir", data]
    if not level_start:
        args += ["--script", "-"]
    try:
        p = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        return "hang", None, b""
    err = p.stderr
    if p.returncode < 0:
        return "abort", p.returncode, err
    if p.returncode == 0:
        return "loaded", 0, err
    lines = [l for l in err.split(b"\n") if l and not l.startswith(b"[info]")]
    if p.returncode == 2 and len(lines) == 1:
        return "clean", 2, err
    return "unclear", p.returncode, err


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", default=os.path.join(REPO, "build", "quorvel"))
    ap.add_argument("--content", default=os.path.join(REPO, "content"))
    ap.add_argument("--rounds", type=int, default=400)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=20, help="seconds a run may take before it counts as a hang")
    ap.add_argument("--level-start", action="store_true", help="also build and play the driving scene")
    ap.add_argument("--keep", default="", help="folder for the mutated files of bad outcomes")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="quorvel-mutate-")
    content = os.path.join(work, "content")
    shutil.copytree(args.content, content)
    files = content_files(content)
    counts = collections.Counter()
    by_kind = collections.defaultdict(collections.Counter)
    try:
        for n in range(args.rounds):
            rel = rng.choice(files)
            path = os.path.join(content, rel)
            with open(path, "r", encoding="utf-8") as f:
                original = f.read()
            mutate = rng.choice(MUTATIONS)
            mutated = mutate(rng, rel, original, json.loads(original))
            with open(path, "wb") as f:
                f.write(mutated if isinstance(mutated, bytes) else mutated.encode("utf-8", "surrogatepass"))
            data = os.path.join(work, "data")
            outcome, status, err = run_game(args.binary, content, data, args.level_start, args.timeout)
            counts[outcome] += 1
            by_kind[mutate.__name__][outcome] += 1
            if outcome not in ("loaded", "clean"):
                first = err.decode("utf-8", "replace").strip().splitlines()[:2]
                print(f"round {n}: {outcome} (status {status}) {mutate.__name__} on {rel}: {first}", flush=True)
                if args.keep:
                    dest = os.path.join(args.keep, f"round{n}-{outcome}", rel)
                    os.makedirs(os.path.dirname(dest), exist_ok=True)
                    with open(dest, "wb") as f:
                        f.write(mutated if isinstance(mutated, bytes) else mutated.encode("utf-8", "surrogatepass"))
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
            shutil.rmtree(data, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"{args.rounds} rounds, seed {args.seed}" + (", with level start" if args.level_start else ""))
    for k in ("loaded", "clean", "unclear", "abort", "hang"):
        print(f"  {k:8s} {counts[k]}")
    print("by mutation:")
    for name in sorted(by_kind):
        print(f"  {name:22s} " + ", ".join(f"{k} {v}" for k, v in sorted(by_kind[name].items())))
    return 0 if counts["unclear"] + counts["abort"] + counts["hang"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
