"""Minimal, deterministic glTF 2.0 binary (.glb) and PNG writers, standard library only.

Geometry is built in the game's frame (left-handed: +x right, +y up, +z forward;
triangles wind so that cross(b - a, c - a) points out of the surface). glTF is
right-handed, so the writer mirrors x and reverses each triangle on the way out:
the game's loader does the same on the way in, and a model made in any 3D tool
arrives the right way round.
"""

import json
import math
import struct
import zlib


# ---------------------------------------------------------------- PNG

def write_png(path, width, height, rgba):
    """rgba: bytes of width * height * 4. Written with fixed settings so the bytes never vary."""
    raw = bytearray()
    stride = width * 4
    for y in range(height):
        raw.append(0)  # no filter: simplest, and zlib still packs flat areas well
        raw += rgba[y * stride:(y + 1) * stride]

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
    return len(png)


# ---------------------------------------------------------------- meshes

class Mesh:
    """Triangles grouped by material name; flat faces with box-projected UVs."""

    def __init__(self):
        self.groups = {}  # material -> (positions, normals, uvs, indices)

    def _group(self, material):
        if material not in self.groups:
            self.groups[material] = ([], [], [], [])
        return self.groups[material]

    def face(self, material, corners, uv_scale=1.0, uvs=None):
        """A flat polygon, corners in order round it, winding out (game frame)."""
        pos, nor, uv, idx = self._group(material)
        a, b, c = corners[0], corners[1], corners[2]
        n = _normalize(_cross(_sub(b, a), _sub(c, a)))
        if n == (0.0, 0.0, 0.0):
            # A degenerate first corner: take the polygon's overall normal.
            n = _poly_normal(corners)
        if n == (0.0, 0.0, 0.0):
            return
        first = len(pos)
        for i, p in enumerate(corners):
            pos.append(p)
            nor.append(n)
            if uvs is not None:
                uv.append(uvs[i])
            else:
                uv.append(_box_uv(p, n, uv_scale))
        for i in range(1, len(corners) - 1):
            idx.extend((first, first + i, first + i + 1))

    def smooth_strip(self, material, ring_a, ring_b, normals_a, normals_b, uvs_a, uvs_b):
        """Quads between two rings of points with given normals (a cylinder's side)."""
        pos, nor, uv, idx = self._group(material)
        first = len(pos)
        n = len(ring_a)
        for i in range(n):
            pos.extend((ring_a[i], ring_b[i]))
            nor.extend((normals_a[i], normals_b[i]))
            uv.extend((uvs_a[i], uvs_b[i]))
        for i in range(n - 1):
            a0, a1, b0, b1 = first + 2 * i, first + 2 * i + 1, first + 2 * i + 2, first + 2 * i + 3
            idx.extend((a0, b0, b1, a0, b1, a1))

    def extend(self, other, offset=(0.0, 0.0, 0.0)):
        for mat, (p, n, u, i) in other.groups.items():
            pos, nor, uv, idx = self._group(mat)
            first = len(pos)
            pos.extend(_add(q, offset) for q in p)
            nor.extend(n)
            uv.extend(u)
            idx.extend(first + k for k in i)


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _normalize(v):
    length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    if length < 1e-9:
        return (0.0, 0.0, 0.0)
    return (v[0] / length, v[1] / length, v[2] / length)


def _poly_normal(corners):
    n = (0.0, 0.0, 0.0)
    for i in range(1, len(corners) - 1):
        n = _add(n, _cross(_sub(corners[i], corners[0]), _sub(corners[i + 1], corners[0])))
    return _normalize(n)


def _box_uv(p, n, s):
    ax, ay, az = abs(n[0]), abs(n[1]), abs(n[2])
    if ay >= ax and ay >= az:
        return (p[0] * s, p[2] * s)
    if ax >= az:
        return (p[2] * s, -p[1] * s)
    return (p[0] * s, -p[1] * s)


# ---------------------------------------------------------------- glb

def _r(v):
    # Six decimals: the same text and floats on every machine.
    return float("%.6f" % v)


class Document:
    """Nodes with names, each optionally holding a mesh; materials by name."""

    def __init__(self):
        self.materials = []  # dicts
        self.material_index = {}
        self.images = []
        self.nodes = []
        self.roots = []

    def material(self, name, color, metallic=0.0, roughness=0.7, emissive=None, texture=None):
        """color: linear RGBA; texture: a path relative to the .glb file."""
        m = {"name": name,
             "pbrMetallicRoughness": {"baseColorFactor": [_r(c) for c in color],
                                      "metallicFactor": _r(metallic), "roughnessFactor": _r(roughness)}}
        if emissive:
            m["emissiveFactor"] = [_r(c) for c in emissive]
        if texture:
            if texture not in self.images:
                self.images.append(texture)
            m["pbrMetallicRoughness"]["baseColorTexture"] = {"index": self.images.index(texture)}
        self.material_index[name] = len(self.materials)
        self.materials.append(m)

    def node(self, name, mesh=None, translation=None, parent=None):
        index = len(self.nodes)
        self.nodes.append({"name": name, "mesh": mesh, "translation": translation, "children": []})
        if parent is None:
            self.roots.append(index)
        else:
            self.nodes[parent]["children"].append(index)
        return index

    def write(self, path):
        binary = bytearray()
        views, accessors, meshes = [], [], []

        def add_view(data, target):
            while len(binary) % 4:
                binary.append(0)
            views.append({"buffer": 0, "byteOffset": len(binary), "byteLength": len(data), "target": target})
            binary.extend(data)
            return len(views) - 1

        def add_accessor(view, ctype, count, kind, lo=None, hi=None):
            a = {"bufferView": view, "componentType": ctype, "count": count, "type": kind}
            if lo is not None:
                a["min"], a["max"] = lo, hi
            accessors.append(a)
            return len(accessors) - 1

        # Plain materials (no texture, no glow, neither the paint slot nor
        # glass) share one primitive a node, their colours per vertex: a draw
        # per part would cost a software renderer more than the triangles.
        def plain(name):
            m = self.materials[self.material_index[name]]
            return (name not in ("paint", "glass", "flat") and "emissiveFactor" not in m
                    and "baseColorTexture" not in m["pbrMetallicRoughness"])

        def merged(mesh):
            groups = {}
            for mat in sorted(mesh.groups):
                pos, nor, uv, idx = mesh.groups[mat]
                key = "flat" if plain(mat) else mat
                if key not in groups:
                    groups[key] = ([], [], [], [], [])
                gp, gn, gu, gi, gc = groups[key]
                colour = self.materials[self.material_index[mat]]["pbrMetallicRoughness"]["baseColorFactor"][:3]
                first = len(gp)
                gp.extend(pos)
                gn.extend(nor)
                gu.extend(uv)
                gc.extend([colour] * len(pos))
                gi.extend(first + k for k in idx)
            return groups

        node_groups = [merged(n["mesh"]) if n["mesh"] is not None else {} for n in self.nodes]

        # Only the materials (and pictures) the meshes use go into the file.
        used = sorted({self.material_index[mat] for g in node_groups for mat in g})
        remap = {old: new for new, old in enumerate(used)}
        materials = [dict(self.materials[i]) for i in used]
        images = []
        for m in materials:
            pbr = m["pbrMetallicRoughness"]
            if "baseColorTexture" in pbr:
                uri = self.images[pbr["baseColorTexture"]["index"]]
                if uri not in images:
                    images.append(uri)
                m["pbrMetallicRoughness"] = dict(pbr, baseColorTexture={"index": images.index(uri)})

        gl_nodes = []
        for n, groups in zip(self.nodes, node_groups):
            g = {"name": n["name"]}
            if n["translation"]:
                t = n["translation"]
                g["translation"] = [_r(-t[0]), _r(t[1]), _r(t[2])]
            if n["children"]:
                g["children"] = n["children"]
            if groups:
                prims = []
                for mat in sorted(groups):
                    pos, nor, uv, idx, col = groups[mat]
                    # Mirror x (right-handed glTF) and reverse the winding to match.
                    p = [(_r(-q[0]), _r(q[1]), _r(q[2])) for q in pos]
                    nn = [(_r(-q[0]), _r(q[1]), _r(q[2])) for q in nor]
                    uu = [(_r(q[0]), _r(q[1])) for q in uv]
                    tri = []
                    for k in range(0, len(idx), 3):
                        tri.extend((idx[k], idx[k + 2], idx[k + 1]))
                    lo = [min(q[i] for q in p) for i in range(3)]
                    hi = [max(q[i] for q in p) for i in range(3)]
                    vp = add_view(b"".join(struct.pack("<3f", *q) for q in p), 34962)
                    vn = add_view(b"".join(struct.pack("<3f", *q) for q in nn), 34962)
                    vu = add_view(b"".join(struct.pack("<2f", *q) for q in uu), 34962)
                    vi = add_view(struct.pack("<%dI" % len(tri), *tri), 34963)
                    attributes = {"POSITION": add_accessor(vp, 5126, len(p), "VEC3", lo, hi),
                                  "NORMAL": add_accessor(vn, 5126, len(nn), "VEC3"),
                                  "TEXCOORD_0": add_accessor(vu, 5126, len(uu), "VEC2")}
                    if mat == "flat":
                        vc = add_view(b"".join(struct.pack("<3f", *c) for c in col), 34962)
                        attributes["COLOR_0"] = add_accessor(vc, 5126, len(col), "VEC3")
                    prims.append({
                        "attributes": attributes,
                        "indices": add_accessor(vi, 5125, len(tri), "SCALAR"),
                        "material": remap[self.material_index[mat]],
                        "mode": 4})
                g["mesh"] = len(meshes)
                meshes.append({"name": n["name"], "primitives": prims})
            gl_nodes.append(g)

        doc = {"asset": {"version": "2.0", "generator": "quorvel tools/art"},
               "scene": 0, "scenes": [{"nodes": self.roots}], "nodes": gl_nodes,
               "materials": materials, "meshes": meshes,
               "accessors": accessors, "bufferViews": views,
               "buffers": [{"byteLength": len(binary)}]}
        if images:
            doc["images"] = [{"uri": u} for u in images]
            # Repeat, trilinear: the ground tiles and is seen at grazing angles.
            doc["samplers"] = [{"magFilter": 9729, "minFilter": 9987, "wrapS": 10497, "wrapT": 10497}]
            doc["textures"] = [{"sampler": 0, "source": i} for i in range(len(images))]
        text = json.dumps(doc, separators=(",", ":"), sort_keys=True).encode()
        while len(text) % 4:
            text += b" "
        while len(binary) % 4:
            binary.append(0)
        out = struct.pack("<III", 0x46546C67, 2, 12 + 8 + len(text) + 8 + len(binary))
        out += struct.pack("<II", len(text), 0x4E4F534A) + text
        out += struct.pack("<II", len(binary), 0x004E4942) + bytes(binary)
        with open(path, "wb") as f:
            f.write(out)
        return len(out)
