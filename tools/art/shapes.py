"""Low-poly building blocks, in the game's frame (metres; +z forward, +y up)."""

import math

from gltf import Mesh


def box(mesh, mat, lo, hi, uv_scale=1.0, skip=()):
    """An axis-aligned box from corner lo to corner hi; skip names faces to leave out ("-y", ...)."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    faces = {
        "-z": [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)],
        "+z": [(x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)],
        "-x": [(x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)],
        "+x": [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)],
        "+y": [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)],
        "-y": [(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)],
    }
    for k in ("-z", "+z", "-x", "+x", "+y", "-y"):
        if k not in skip:
            mesh.face(mat, faces[k], uv_scale)


def _offset_convex(poly, d):
    """The convex polygon (counter-clockwise in its plane) moved inward by d."""
    n = len(poly)
    lines = []
    for i in range(n):
        a, b = poly[i], poly[(i + 1) % n]
        ex, ey = b[0] - a[0], b[1] - a[1]
        length = math.hypot(ex, ey) or 1.0
        nx, ny = -ey / length, ex / length  # inward for counter-clockwise order
        lines.append(((a[0] + nx * d, a[1] + ny * d), (ex, ey)))
    out = []
    for i in range(n):
        (p1, d1), (p2, d2) = lines[i - 1], lines[i]
        den = d1[0] * d2[1] - d1[1] * d2[0]
        if abs(den) < 1e-9:
            out.append(p2)
            continue
        t = ((p2[0] - p1[0]) * d2[1] - (p2[1] - p1[1]) * d2[0]) / den
        out.append((p1[0] + d1[0] * t, p1[1] + d1[1] * t))
    return out


def _ccw(poly):
    area = sum(poly[i][0] * poly[(i + 1) % len(poly)][1] - poly[(i + 1) % len(poly)][0] * poly[i][1]
               for i in range(len(poly)))
    return poly if area > 0 else list(reversed(poly))


def prism_x(mesh, mat, profile, x0, x1, bevel=0.0, uv_scale=1.0, side_mat=None):
    """A convex side profile [(z, y), ...] extruded from x0 to x1, its side edges bevelled by `bevel`.

    A car's shell, a ramp, an arch post: the profile is what the eye reads
    from the side, the bevel catches the light along every edge.
    """
    prof = _ccw(profile)  # counter-clockwise in the (z, y) plane
    inner = _offset_convex(prof, bevel) if bevel > 0 else prof
    n = len(prof)
    xa, xb = x0 + bevel, x1 - bevel
    cap = side_mat or mat
    # Side caps: the inset profile at the outer x. Seen from -x, (z, y) counter-clockwise
    # is clockwise on screen in the game frame, which is outward.
    mesh.face(cap, [(x0, y, z) for (z, y) in inner], uv_scale)
    mesh.face(cap, [(x1, y, z) for (z, y) in reversed(inner)], uv_scale)
    for i in range(n):
        j = (i + 1) % n
        (za, ya), (zb, yb) = prof[i], prof[j]
        (zia, yia), (zib, yib) = inner[i], inner[j]
        # The outward band across the width, then the two bevels.
        mesh.face(mat, [(xa, ya, za), (xb, ya, za), (xb, yb, zb), (xa, yb, zb)], uv_scale)
        if bevel > 0:
            mesh.face(mat, [(x0, yia, zia), (xa, ya, za), (xa, yb, zb), (x0, yib, zib)], uv_scale)
            mesh.face(mat, [(xb, ya, za), (x1, yia, zia), (x1, yib, zib), (xb, yb, zb)], uv_scale)


def bevel_box(mesh, mat, lo, hi, bevel, uv_scale=1.0):
    """A box with every edge chamfered."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    b = min(bevel, (y1 - y0) / 2.01, (z1 - z0) / 2.01, (x1 - x0) / 2.01)
    prof = [(z0 + b, y0), (z1 - b, y0), (z1, y0 + b), (z1, y1 - b), (z1 - b, y1), (z0 + b, y1), (z0, y1 - b),
            (z0, y0 + b)]
    prism_x(mesh, mat, prof, x0, x1, b, uv_scale)


def cylinder_y(mesh, mat, centre, radius, y0, y1, segments=16, cap_mat=None, caps=(True, True), radius_top=None,
               uv_scale=None):
    """A cylinder (or a frustum with radius_top) standing on y0, smooth sided.

    The side's u runs once round (or in metres times uv_scale, so a striped
    texture keeps its stripes square on a wide drum)."""
    cx, _, cz = centre
    rt = radius if radius_top is None else radius_top
    slope = (radius - rt) / max(1e-6, (y1 - y0))
    ring_a, ring_b, na, nb, ua, ub = [], [], [], [], [], []
    for i in range(segments + 1):
        a = 2 * math.pi * i / segments
        s, c = math.sin(a), math.cos(a)
        ring_a.append((cx + s * radius, y0, cz + c * radius))
        ring_b.append((cx + s * rt, y1, cz + c * rt))
        length = math.sqrt(1 + slope * slope)
        n = (s / length, slope / length, c / length)
        na.append(n)
        nb.append(n)
        if uv_scale is None:
            ua.append((i / segments, 0.0))
            ub.append((i / segments, 1.0))
        else:
            u = 2 * math.pi * radius * i / segments * uv_scale
            ua.append((u, 0.0))
            ub.append((u, (y1 - y0) * uv_scale))
    mesh.smooth_strip(mat, ring_a, ring_b, na, nb, ua, ub)
    cm = cap_mat or mat
    if caps[1] and rt > 0:
        mesh.face(cm, [(cx + math.sin(2 * math.pi * i / segments) * rt, y1,
                        cz + math.cos(2 * math.pi * i / segments) * rt) for i in range(segments)])
    if caps[0]:
        mesh.face(cm, [(cx + math.sin(-2 * math.pi * i / segments) * radius, y0,
                        cz + math.cos(-2 * math.pi * i / segments) * radius) for i in range(segments)])


def cylinder_x(mesh, mat, centre, radius, x0, x1, segments=16, cap_mat=None):
    """A cylinder lying along x (a pipe, a boom arm, a drum)."""
    cx, cy, cz = centre
    ring_a, ring_b, na, nb, ua, ub = [], [], [], [], [], []
    for i in range(segments + 1):
        a = 2 * math.pi * i / segments
        s, c = math.sin(a), math.cos(a)
        ring_a.append((x1, cy + s * radius, cz + c * radius))
        ring_b.append((x0, cy + s * radius, cz + c * radius))
        na.append((0.0, s, c))
        nb.append((0.0, s, c))
        ua.append((i / segments, 0.0))
        ub.append((i / segments, 1.0))
    mesh.smooth_strip(mat, ring_a, ring_b, na, nb, ua, ub)
    cm = cap_mat or mat
    mesh.face(cm, [(x1, cy + math.sin(-2 * math.pi * i / segments) * radius,
                    cz + math.cos(-2 * math.pi * i / segments) * radius) for i in range(segments)])
    mesh.face(cm, [(x0, cy + math.sin(2 * math.pi * i / segments) * radius,
                    cz + math.cos(2 * math.pi * i / segments) * radius) for i in range(segments)])


def arch_x(mesh, mat, centre, r_in, r_out, x0, x1, segments=6):
    """A half ring over a wheel (a wheel arch) in the (z, y) plane, from x0 to x1.

    Only what shows: the rim on top, the underside over the tyre and the face
    away from the body (the side of x1 when |x1| > |x0|)."""
    cx, cy, cz = centre
    outer_x, inner_x = (x1, x0) if abs(x1) > abs(x0) else (x0, x1)
    for i in range(segments):
        a0 = math.pi * i / segments
        a1 = math.pi * (i + 1) / segments
        o0 = (cz + math.cos(a0) * r_out, cy + math.sin(a0) * r_out)
        o1 = (cz + math.cos(a1) * r_out, cy + math.sin(a1) * r_out)
        i0 = (cz + math.cos(a0) * r_in, cy + math.sin(a0) * r_in)
        i1 = (cz + math.cos(a1) * r_in, cy + math.sin(a1) * r_in)
        lo, hi = min(x0, x1), max(x0, x1)
        # Outer rim: angle grows from +z over the top to -z.
        mesh.face(mat, [(lo, o0[1], o0[0]), (hi, o0[1], o0[0]), (hi, o1[1], o1[0]), (lo, o1[1], o1[0])])
        # Underside, facing the wheel.
        mesh.face(mat, [(hi, i0[1], i0[0]), (lo, i0[1], i0[0]), (lo, i1[1], i1[0]), (hi, i1[1], i1[0])])
        side = [(outer_x, o0[1], o0[0]), (outer_x, o1[1], o1[0]), (outer_x, i1[1], i1[0]), (outer_x, i0[1], i0[0])]
        mesh.face(mat, list(reversed(side)) if outer_x > 0 else side)


def new():
    return Mesh()
