#!/usr/bin/env python3
"""Keeps the content folder canonical.

Every JSON file under content/ is rewritten the one way the game's content
is written by hand:

  * no default values: a field of an added component ({"type": T, ...}) that
    holds what a fresh T holds is left out, and so are an object's
    "active": true, "tag": "Untagged", zero position and rotation, unit scale
    and empty lists (not on objects that "use" a template: there they
    override the copy, whatever their value);
  * numbers as the shortest text that reads back as the same 32-bit float
    (0.8999999999999999 -> 0.9), whole numbers without a fraction;
  * colours as "#RRGGBB" ("#RRGGBBAA" with an alpha below 1) wherever every
    channel is a whole number of 255ths, the exact float the loader makes of
    that text;
  * two-space indentation, lists of numbers on one line, and an object or
    list of plain values on one line where it fits in 110 columns.

What a field's kind and default are comes from the game itself: the test
binary writes the schema of every component type (--tests runs it, or
--schema names a file it wrote). assets/settings.json is free-form and only
laid out. The loaded content does not change; tests/content_dump_test.cpp
proves it for the shipped folder.

  scripts/format-content.py --tests build/tests/quorvel_tests            # rewrite content/
  scripts/format-content.py --tests build/tests/quorvel_tests --check    # list files not canonical
"""

import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def fmt_number(x):
    if isinstance(x, bool):
        return "true" if x else "false"
    if isinstance(x, int):
        return str(x)
    target = f32(x)
    if target == int(target) and abs(target) < 1e9:
        text = str(int(target))
        return "-0" if text == "0" and str(target).startswith("-") else text
    for digits in range(1, 10):
        text = "%.*g" % (digits, target)
        if f32(float(text)) == target:
            break
    if "e" in text:
        mant, exp = text.split("e")
        text = mant + "e" + str(int(exp))
    return text


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


# ---- colours ------------------------------------------------------------------------

CHANNEL = {f32(f32(n) / f32(255)): n for n in range(256)}


def as_color(v):
    """The colour a content value stands for, as four floats, or None."""
    if isinstance(v, str) and v.startswith("#") and len(v) in (7, 9):
        try:
            ch = [int(v[i:i + 2], 16) for i in range(1, len(v), 2)]
        except ValueError:
            return None
        return tuple(f32(f32(n) / f32(255)) for n in ch) + ((1.0,) if len(ch) == 3 else ())
    if isinstance(v, list) and len(v) in (3, 4) and all(is_number(e) for e in v):
        return tuple(f32(e) for e in v) + ((1.0,) if len(v) == 3 else ())
    return None


def canonical_color(v):
    c = as_color(v)
    if c is None or not isinstance(v, list):
        return v
    if not all(ch in CHANNEL for ch in c):
        return v
    text = "#" + "".join("%02X" % CHANNEL[ch] for ch in c[:3])
    if c[3] != 1.0:
        text += "%02X" % CHANNEL[c[3]]
    return text


# ---- defaults -----------------------------------------------------------------------


def same_value(kind, value, default):
    """Whether `value` as written loads as the field's `default`."""
    if kind in ("Float",):
        return is_number(value) and is_number(default) and f32(value) == f32(default)
    if kind in ("Int", "Bool", "String"):
        return type(value) is type(default) and value == default
    if kind == "Vec3":
        if not (isinstance(value, list) and len(value) in (2, 3) and all(is_number(e) for e in value)):
            return False
        v = [f32(e) for e in value] + ([0.0] if len(value) == 2 else [])
        return v == [f32(e) for e in default]
    if kind == "Color":
        c = as_color(value)
        return c is not None and list(c) == [f32(e) for e in default]
    if kind == "Quat":
        return value == [0, 0, 0] and default == [0, 0, 0, 1]
    if kind in ("Object", "Component", "Template", "Asset"):
        return value is None and default is None
    if kind == "List":
        return value == [] and default == []
    return False


class Formatter:
    def __init__(self, schema):
        self.schema = schema

    def field_kind(self, type_name, field):
        info = self.schema.get(type_name, {}).get(field)
        return (info["kind"], info.get("element")) if info else (None, None)

    def value(self, kind, element, v):
        if kind == "Color":
            return canonical_color(v)
        if kind == "List" and element == "Color" and isinstance(v, list):
            return [canonical_color(e) for e in v]
        return v

    def component(self, c):
        if not isinstance(c, dict):
            return c
        adding = isinstance(c.get("type"), str) and "change" not in c
        type_name = c.get("type") if adding else c.get("change", "")
        if isinstance(type_name, str):
            type_name = type_name.split("[")[0]
        out = {}
        for k, v in c.items():
            if k in ("type", "change"):
                out[k] = v
                continue
            kind, element = self.field_kind(type_name, k)
            v = self.value(kind, element, v)
            info = self.schema.get(type_name, {}).get(k)
            if adding and info is not None and same_value(info["kind"], v, info["default"]):
                continue
            out[k] = v
        return out

    def override(self, key, v):
        if "#" in key:
            rest = key.split("#", 1)[1]
            if "." not in rest and isinstance(v, dict):
                return {f: self.override(key + "." + f, e) for f, e in v.items()}
            if "." in rest:
                comp, field = rest.split(".", 1)
                kind, element = self.field_kind(comp.split("[")[0], field)
                return self.value(kind, element, v)
        return v

    def obj(self, o):
        if not isinstance(o, dict):
            return o
        uses = "use" in o
        out = {}
        for k, v in o.items():
            if k == "components" and isinstance(v, list):
                v = [self.component(c) for c in v]
            elif k == "children" and isinstance(v, list):
                v = [self.obj(c) for c in v]
            elif k == "set" and isinstance(v, dict):
                v = {sk: self.override(sk, sv) for sk, sv in v.items()}
            if not uses:
                if (k == "active" and v is True) or (k == "tag" and v == "Untagged"):
                    continue
                if k in ("position", "rotation") and isinstance(v, list) and all(is_number(e) for e in v) \
                        and len(v) == 3 and all(f32(e) == 0 and str(e)[0] != "-" for e in v):
                    continue
                if k == "scale" and isinstance(v, list) and len(v) == 3 and all(is_number(e) for e in v) \
                        and all(f32(e) == 1 for e in v):
                    continue
                if k in ("components", "children") and v == []:
                    continue
            out[k] = v
        return out

    def file(self, rel, j):
        if rel == os.path.join("assets", "settings.json"):
            return j, False
        if rel.startswith("scenes" + os.sep) and isinstance(j, dict) and isinstance(j.get("objects"), list):
            j = dict(j, objects=[self.obj(o) for o in j["objects"]])
        elif rel.startswith("templates" + os.sep) and isinstance(j, dict) and "root" in j:
            j = dict(j, root=self.obj(j["root"]))
        elif rel == os.path.join("assets", "materials.json") and isinstance(j, dict):
            j = {k: (dict(v, color=canonical_color(v["color"])) if isinstance(v, dict) and "color" in v else v)
                 for k, v in j.items()}
        elif rel == os.path.join("assets", "sprites.json") and isinstance(j, dict):
            j = {k: (dict(v, tint=canonical_color(v["tint"])) if isinstance(v, dict) and "tint" in v else v)
                 for k, v in j.items()}
        return j, True


WIDTH = 110  # the column limit of the C++ sources


def is_scalar(v):
    return not isinstance(v, (dict, list)) or (isinstance(v, list) and all(is_number(e) for e in v))


def emit(v, indent, numbers, col=0):
    """`v` as canonical text; `col` is the column the text starts at."""
    pad = " " * indent
    if isinstance(v, dict):
        if not v:
            return "{}"
        if all(is_scalar(e) for e in v.values()):
            one = "{" + ", ".join(json.dumps(k, ensure_ascii=False) + ": " + emit(e, 0, numbers)
                                  for k, e in v.items()) + "}"
            if col + len(one) <= WIDTH:
                return one
        items = []
        for k, e in v.items():
            key = pad + "  " + json.dumps(k, ensure_ascii=False) + ": "
            items.append(key + emit(e, indent + 2, numbers, len(key)))
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(v, list):
        if not v:
            return "[]"
        if all(is_number(e) for e in v):
            return "[" + ", ".join(emit(e, 0, numbers) for e in v) + "]"
        if all(is_scalar(e) for e in v):
            one = "[" + ", ".join(emit(e, 0, numbers) for e in v) + "]"
            if col + len(one) <= WIDTH:
                return one
        return "[\n" + ",\n".join(pad + "  " + emit(e, indent + 2, numbers, indent + 2) for e in v) + "\n" + pad + "]"
    if is_number(v):
        return fmt_number(v) if numbers else json.dumps(v)
    return json.dumps(v, ensure_ascii=False)


def load_schema(args):
    if args.schema:
        with open(args.schema, encoding="utf-8") as f:
            return json.load(f)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "schema.json")
        env = dict(os.environ, QUORVEL_WRITE_CONTENT_SCHEMA=path)
        subprocess.run([args.tests, "--gtest_filter=ContentFormat.TheContentIsCanonical"], env=env,
                       stdout=subprocess.DEVNULL, check=True)
        with open(path, encoding="utf-8") as f:
            return json.load(f)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder", nargs="?", default=os.path.join(REPO, "content"))
    ap.add_argument("--check", action="store_true", help="change nothing; list the files not canonical")
    src = ap.add_mutually_exclusive_group(required=True)
    src.add_argument("--schema", help="the component schema the test binary wrote")
    src.add_argument("--tests", help="the test binary, to write the schema")
    args = ap.parse_args()

    fmt = Formatter(load_schema(args))
    bad = []
    for base, dirs, files in os.walk(args.folder):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(".json"):
                continue
            path = os.path.join(base, name)
            rel = os.path.relpath(path, args.folder)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            j, numbers = fmt.file(rel, json.loads(text))
            want = emit(j, 0, numbers) + "\n"
            if want == text:
                continue
            bad.append(rel)
            if not args.check:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(want)
    for rel in bad:
        print(("not canonical: " if args.check else "formatted: ") + rel)
    return 1 if bad and args.check else 0


if __name__ == "__main__":
    sys.exit(main())
