#!/usr/bin/env bash
# Prints a table of every level's difficulty, from the level files and the
# autopilot's run, as Markdown (docs/levels.md is its output):
#   scripts/level-stats.sh [GAME-BINARY] > docs/levels.md
# Columns: the route's length; its turns over 45 degrees; the narrowest gap
# across the route between what bounds it (obstacles that cost a chance and
# safe pieces no car passes through), and what it leaves each side of the
# widest car; reversing legs; moving obstacles;
# whether the straight drive from the start to the bay (the widest car's
# path) is blocked; the
# autopilot's time (car 0, as authored); the route's time limit and the time
# under which the full time bonus is paid.
set -euo pipefail
cd "$(dirname "$0")/.."
game="${1:-build/quorvel}"
[ -x "$game" ] || { echo "level-stats: no game binary at $game (build it first)" >&2; exit 1; }
exec python3 - "$game" <<'PY'
import json, math, os, subprocess, sys

game = sys.argv[1]
CONTENT = "content"
# Touching these costs nothing (the contact rules' safe name fragments and tags).
SAFE = ["pCube1", "ZeminDeep", "konteynir", "tahtarampa", "tahtakasa", "asansor", "pSphere1", "incetahta"]
MOVING = ["Barrier", "bollard", "DeepBar", "Lift", "RotatingPlatform"]
DRIVABLE = ["ZeminDeep", "tahtarampa", "incetahta", "asansor", "pCube1"]  # ground, ramps, planks, lifts, decks
FULL_BONUS_S = 30  # the first completion's full time bonus is paid under this
# The widest car of the garage, m.
WIDEST = max(
    next(c["size"][0] for c in json.load(open(f"{CONTENT}/templates/cars/{f}"))["root"]["components"]
         if c.get("change", c.get("type")) == "BoxCollider")  # each car changes the base's box
    for f in os.listdir(f"{CONTENT}/templates/cars") if f.startswith("car"))

def template(name):
    return json.load(open(f"{CONTENT}/templates/{name}.json"))["root"]

def rot_y(deg, x, z):
    a = math.radians(deg)
    return x * math.cos(a) + z * math.sin(a), -x * math.sin(a) + z * math.cos(a)

def apply_sets(obj, sets):
    """The level's "set" overrides that resize a piece's root components."""
    for key, value in (sets or {}).items():
        path, _, rest = key.partition("#")
        if path != "" or "." not in rest:
            continue
        ctype, field = rest.split(".", 1)
        for c in obj.get("components", []):
            if c["type"] == ctype:
                c[field] = value

def expand(obj, px=0.0, pz=0.0, yaw=0.0, out=None, hazard_name=None):
    """Every collider of the object and its children, on the ground plan: (kind, name, shape)."""
    if out is None:
        out = []
    if "use" in obj:
        base = json.loads(json.dumps(template(obj["use"])))
        for k in ("name", "position", "rotation", "tag"):
            if k in obj:
                base[k] = obj[k]
        apply_sets(base, obj.get("set"))
        base.setdefault("children", []).extend(obj.get("children", []))
        obj = base
    pos = obj.get("position", [0, 0, 0])
    dx, dz = rot_y(yaw, pos[0], pos[2])
    x, z = px + dx, pz + dz
    y = yaw + obj.get("rotation", [0, 0, 0])[1]
    name = obj.get("name", "")
    for c in obj.get("components", []):
        t = c["type"]
        if "Collider" not in t or t == "WheelCollider":
            continue
        cx, cz = rot_y(y, *(c.get("center", [0, 0, 0])[i] for i in (0, 2)))
        if t in ("BoxCollider", "MeshCollider"):
            size = c.get("size", [1, 1, 1])
            shape = ("box", x + cx, z + cz, size[0] / 2, size[2] / 2, y)
        else:
            r = c.get("radius", 0.5)
            shape = ("circle", x + cx, z + cz, r)
        out.append((c.get("isTrigger", False), name, obj.get("tag", ""), shape))
    for ch in obj.get("children", []):
        expand(ch, x, z, y, out)
    return out

def costs_a_chance(trigger, name, tag):
    if tag == "rotater" or any(f in name for f in SAFE):
        return False
    if trigger:
        return "Mine" in name  # a mine's trigger ends the run
    return not any(m in name for m in MOVING) and "Arm" not in name

def ray(shape, ox, oz, dx, dz):
    """Distance along (dx, dz) from (ox, oz) to the shape's outline, or None."""
    if shape[0] == "circle":
        _, cx, cz, r = shape
        fx, fz = ox - cx, oz - cz
        b = fx * dx + fz * dz
        c = fx * fx + fz * fz - r * r
        disc = b * b - c
        if disc < 0:
            return None
        t = -b - math.sqrt(disc)
        return t if t >= 0 else (0.0 if c <= 0 else None)
    _, cx, cz, hx, hz, yaw = shape
    # Into the box's frame.
    lx, lz = rot_y(-yaw, ox - cx, oz - cz)
    ldx, ldz = rot_y(-yaw, dx, dz)
    t0, t1 = -1e9, 1e9
    for o, d, h in ((lx, ldx, hx), (lz, ldz, hz)):
        if abs(d) < 1e-9:
            if abs(o) > h:
                return None
            continue
        a, b = (-h - o) / d, (h - o) / d
        t0, t1 = max(t0, min(a, b)), min(t1, max(a, b))
    if t0 > t1 or t1 < 0:
        return None
    return max(t0, 0.0)

def route_of(root):
    for ch in root["children"]:
        for c in ch.get("components", []):
            if c["type"] == "AutopilotRoute":
                return c
    return {"steps": [], "timeLimit": 60}

def stats(mode, level):
    root = json.load(open(f"{CONTENT}/templates/levels/mode{mode}/level{level:02d}.json"))["root"]
    start = root["children"][0]["position"]
    shapes = []
    for ch in root["children"][1:]:
        expand(ch, out=shapes)
    # What bounds the way: whatever costs a chance, and the safe pieces a car
    # cannot drive through either (containers, crates); not what it drives on.
    hazards = [s for trig, n, tag, s in shapes
               if costs_a_chance(trig, n, tag)
               or (not trig and tag != "rotater" and not any(f in n for f in DRIVABLE)
                   and not any(m in n for m in MOVING) and "Arm" not in n)]
    moving = sum(1 for ch in root["children"] if any(m in ch.get("name", "") or m.lower() in ch.get("use", "")
                                                      for m in MOVING))
    route = route_of(root)
    p = (start[0], start[2])
    length, turns, reverses, last_dir, last_rev = 0.0, 0, 0, None, None
    bend = 0.0  # signed degrees turned since the route last ran straight or turned the other way
    def close_bend():
        nonlocal turns, bend
        if abs(bend) > 45:
            turns += 1
        bend = 0.0
    narrowest = None
    for text in route["steps"]:
        w = text.split()
        if w[0] == "face" or w[0] == "tail":
            close_bend()
            turns += 1  # a platform turns the car for it
            last_dir = None
            continue
        if w[0] not in ("F", "R"):
            continue
        q = (float(w[1]), float(w[2]))
        dx, dz = q[0] - p[0], q[1] - p[1]
        seg = math.hypot(dx, dz)
        if seg < 1e-6:
            continue
        rev = w[0] == "R"
        if rev and last_rev is not True:
            reverses += 1
        d = (dx / seg, dz / seg)
        if last_dir is None or last_rev != rev:
            close_bend()
        else:
            # A bend drawn as several short legs is one turn: sum the changes
            # of heading while they keep one sense.
            change = math.degrees(math.atan2(last_dir[0] * d[1] - last_dir[1] * d[0], last_dir[0] * d[0] + last_dir[1] * d[1]))
            if abs(change) > 3 and bend * change < 0:
                close_bend()
            bend += change
        if seg > 6:
            close_bend()
        # Across the route, every 0.25 m: the free width between what bounds it.
        n = max(1, int(seg / 0.25))
        for i in range(n + 1):
            ox, oz = p[0] + dx * i / n, p[1] + dz * i / n
            left = min([t for t in (ray(s, ox, oz, -d[1], d[0]) for s in hazards) if t is not None] + [15.0])
            right = min([t for t in (ray(s, ox, oz, d[1], -d[0]) for s in hazards) if t is not None] + [15.0])
            if left < 15 and right < 15:
                gap = left + right
                narrowest = gap if narrowest is None else min(narrowest, gap)
        length += seg
        p, last_dir, last_rev = q, d, rev
    close_bend()
    # Is the straight line from the start to the bay blocked by anything solid
    # (safe or not) other than the ground and what a car drives over, or by a mine?
    bay = next(ch for ch in root["children"] if ch.get("use") in ("pieces/bay", "pieces/finish"))
    bx, bz = bay["position"][0], bay["position"][2]
    sx, sz = start[0], start[2]
    span = math.hypot(bx - sx, bz - sz)
    solid = [s for trig, n, tag, s in shapes
             if (not trig and not any(f in n for f in ("ZeminDeep", "tahtarampa", "incetahta", "asansor"))
                 and tag != "rotater") or (trig and "Mine" in n)]
    ux, uz = (bx - sx) / span, (bz - sz) / span
    # The widest car's path, as its centre line and both sides.
    blocked = any((t := ray(s, sx + off * uz, sz - off * ux, ux, uz)) is not None and t < span - 3
                  for s in solid for off in (-WIDEST / 2, 0, WIDEST / 2))
    run = subprocess.run([game, "--headless", "--autopilot", str(mode), str(level)], capture_output=True, text=True)
    try:
        seconds = json.loads(run.stdout.strip().splitlines()[-1])["seconds"]
        done = run.returncode == 0
    except (IndexError, ValueError, KeyError):
        seconds, done = None, False
    return {
        "length": length, "turns": turns, "gap": narrowest, "reverses": reverses, "moving": moving,
        "seconds": seconds, "done": done, "limit": route.get("timeLimit", 60), "blocked": blocked,
    }

print("# Levels by the numbers")
print()
print("Written by `scripts/level-stats.sh` from the level files and the autopilot's run (car 0). The gap is the")
print("narrowest free width across the route between whatever bounds it: things that cost a chance and the safe")
print("pieces a car cannot pass through (containers, crates); timed barriers, bollards and bars are counted as moving")
print(f"obstacles instead. Clearance is what the gap leaves each side of the widest car ({WIDEST:.2f} m).")
print(f"The full time bonus is paid for a first completion under {FULL_BONUS_S} s; the limit is the autopilot's allowance.")
for mode in (1, 2):
    print()
    print(f"## Mode {mode}")
    print()
    print("| level | route m | turns > 45° | narrowest gap m | clearance cm each side | reversing legs | moving obstacles | straight line blocked | autopilot s | limit s |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    levels = sorted(f for f in os.listdir(f"{CONTENT}/templates/levels/mode{mode}") if f.endswith(".json"))
    for i in range(1, len(levels) + 1):
        s = stats(mode, i)
        gap = f"{s['gap']:.2f}" if s["gap"] is not None else "open"
        clearance = f"{(s['gap'] - WIDEST) * 50:.0f}" if s["gap"] is not None else "-"
        secs = f"{s['seconds']:.1f}" if s["seconds"] is not None else "-"
        if not s["done"]:
            secs += " (not finished)"
        print(f"| {mode}-{i:02d} | {s['length']:.1f} | {s['turns']} | {gap} | {clearance} | {s['reverses']} | {s['moving']} | {'yes' if s['blocked'] else 'no'} | {secs} | {s['limit']:.0f} |")
PY
