#!/usr/bin/env python3
"""Makes every model and texture the game ships, byte for byte the same on every run.

usage: make_art.py OUT_FOLDER    (writes OUT/models/... and OUT/textures/...)

scripts/make-art.sh runs it into content/; a test runs it into a temporary
folder and compares, so nothing under content/models or content/textures is
an orphan that no one can make again.

Conventions the templates rely on:
- a material named "paint" takes the material of the MeshRenderer that draws
  it: the car's paint, a container's colour, the alert blink; every other
  material is the model's own;
- nodes sit in the frame of the object that draws them (a car's nodes in the
  car's frame, a piece's in the piece's), so a template can draw any one node.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gltf  # noqa: E402
import shapes as S  # noqa: E402


def lin(c, a=1.0):
    """Authored display colour -> the linear factor glTF stores (gamma 2, as the renderer)."""
    return [c[0] * c[0], c[1] * c[1], c[2] * c[2], a]


# ---------------------------------------------------------------- textures

def _hash(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def _value_noise(x, y, period, seed):
    """Smooth noise that tiles every `period` cells."""
    xi, yi = int(math.floor(x)), int(math.floor(y))
    fx, fy = x - xi, y - yi
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

    def h(i, j):
        return _hash(i % period, j % period, seed)

    a = h(xi, yi) + (h(xi + 1, yi) - h(xi, yi)) * fx
    b = h(xi, yi + 1) + (h(xi + 1, yi + 1) - h(xi, yi + 1)) * fx
    return a + (b - a) * fy


def _image(size, pixel):
    out = bytearray()
    for y in range(size):
        for x in range(size):
            r, g, b = pixel(x, y)
            out += bytes((max(0, min(255, int(r * 255 + 0.5))), max(0, min(255, int(g * 255 + 0.5))),
                          max(0, min(255, int(b * 255 + 0.5))), 255))
    return out


def tex_asphalt(size=128):
    # Near white so the material's colour sets the tone; grain and a few darker patches.
    def px(x, y):
        u, v = x / size, y / size
        grain = _hash(x, y, 1) * 0.10
        blotch = _value_noise(u * 8, v * 8, 8, 2) * 0.10 + _value_noise(u * 2, v * 2, 2, 3) * 0.08
        k = 0.80 + grain + blotch
        return (k, k, k * 1.01)

    return _image(size, px)


def tex_concrete(size=128):
    def px(x, y):
        u, v = x / size, y / size
        k = 0.84 + _value_noise(u * 16, v * 16, 16, 4) * 0.08 + _hash(x, y, 5) * 0.05
        # A joint every half tile: slabs, not a smooth sheet.
        if x % (size // 2) in (0, 1) or y % (size // 2) in (0, 1):
            k *= 0.72
        return (k, k * 0.99, k * 0.96)

    return _image(size, px)


def tex_hazard(size=64):
    # Yellow and black diagonal bands, two pairs a tile: hazard edges at any length.
    def px(x, y):
        band = ((x + y) // (size // 4)) % 2
        return (0.98, 0.78, 0.08) if band == 0 else (0.08, 0.08, 0.09)

    return _image(size, px)


def tex_bays(size=None):
    """One parking bay, 2.5 m wide and 5 m deep at the asphalt's 32 px a metre:
    the same grain under a painted side line and a stop line at the far end."""
    w, h = 80, 160
    grain = tex_asphalt(128)

    def px(x, y):
        i = ((y % 128) * 128 + (x % 128)) * 4
        k = grain[i] / 255.0
        if x < 7 or y < 7:
            return (0.97, 0.96, 0.90)  # paint, a touch warm
        # The asphalt's own tone is in the picture: the material stays white so the paint stays white.
        return (k * 0.40, k * 0.41, k * 0.43)

    out = bytearray()
    for y in range(h):
        for x in range(w):
            r, g, b = px(x, y)
            out += bytes((int(r * 255 + 0.5), int(g * 255 + 0.5), min(255, int(b * 255 + 0.5)), 255))
    return w, h, out


def tex_grip(size=64):
    """An anti-slip tread, a tile a metre: dark gritty rubber under raised chevrons."""
    def px(x, y):
        grit = _hash(x, y, 9) * 0.08
        k = 0.20 + grit
        # Chevrons pointing up the slope, four a tile.
        u = (x % (size // 2)) - size // 4
        v = (y + abs(u)) % (size // 4)
        if v < 3:
            k = 0.42 + grit
        elif v == 3:
            k = 0.12
        return (k, k, k * 1.02)

    return _image(size, px)


TEXTURES = {"asphalt": tex_asphalt, "concrete": tex_concrete, "hazard": tex_hazard, "grip": tex_grip}


# ---------------------------------------------------------------- shared materials

def standard_materials(doc, tex_prefix):
    doc.material("paint", lin((0.8, 0.8, 0.8)), roughness=0.35)
    doc.material("flat", [1.0, 1.0, 1.0, 1.0], roughness=0.75)  # the plain parts, coloured per vertex
    doc.material("trim", lin((0.10, 0.10, 0.11)), roughness=0.8)
    doc.material("rubber", lin((0.07, 0.07, 0.075)), roughness=0.95)
    doc.material("chrome", lin((0.82, 0.84, 0.88)), metallic=1.0, roughness=0.2)
    doc.material("glass", lin((0.16, 0.22, 0.30)), roughness=0.05)
    doc.material("headlamp", lin((0.96, 0.96, 0.90)), roughness=0.1, emissive=[0.25, 0.25, 0.22])
    # Tail lamps and indicators unlit: the stop-light lenses over them glow when braking.
    doc.material("taillamp", lin((0.60, 0.06, 0.06)), roughness=0.2)
    doc.material("indicator", lin((1.0, 0.55, 0.08)), roughness=0.2)
    doc.material("white", lin((0.95, 0.95, 0.93)), roughness=0.6)
    doc.material("reflector", lin((0.99, 0.99, 0.99)), roughness=0.15)
    doc.material("red", lin((0.85, 0.10, 0.08)), roughness=0.5)
    doc.material("yellow", lin((0.98, 0.78, 0.08)), roughness=0.5)
    doc.material("steel", lin((0.52, 0.55, 0.58)), metallic=0.8, roughness=0.45)
    doc.material("wood_dark", lin((0.42, 0.27, 0.13)), roughness=0.9)
    doc.material("concrete", lin((0.70, 0.69, 0.66)), roughness=0.95, texture=tex_prefix + "concrete.png")
    doc.material("asphalt", lin((0.40, 0.41, 0.43)), roughness=0.95, texture=tex_prefix + "asphalt.png")
    doc.material("hazard", lin((1.0, 1.0, 1.0)), roughness=0.6, texture=tex_prefix + "hazard.png")
    doc.material("bays", lin((1.0, 1.0, 1.0)), roughness=0.95, texture=tex_prefix + "bays.png")
    doc.material("grass", lin((0.36, 0.60, 0.28)), roughness=1.0)
    doc.material("leaves", lin((0.28, 0.58, 0.26)), roughness=0.9)
    doc.material("bark", lin((0.40, 0.28, 0.18)), roughness=0.9)
    doc.material("water", lin((0.14, 0.42, 0.62)), roughness=0.05)
    doc.material("lamp", lin((1.0, 0.95, 0.78)), emissive=[0.8, 0.75, 0.55])
    doc.material("brick", lin((0.70, 0.42, 0.32)), roughness=0.9)
    doc.material("window", lin((0.30, 0.42, 0.55)), roughness=0.1)
    doc.material("seat", lin((0.16, 0.14, 0.13)), roughness=0.9)


# ---------------------------------------------------------------- cars

WHEEL_Y = 0.3      # wheel centre above the car's origin, m (the templates' *_mesh objects)
WHEEL_R = 0.35     # tyre radius, m


class Car:
    def __init__(self, name, style, width, length, body_y, body_h, cabin_z, cabin_len, wheel_x, wheel_z,
                 **extra):
        self.name, self.style = name, style
        self.w, self.l = width, length
        self.yb, self.yt = body_y - body_h / 2, body_y + body_h / 2
        self.cz, self.cl = cabin_z, cabin_len
        self.wx, self.wz = wheel_x, wheel_z
        self.x = extra


# Sizes follow each car's template (its body box, cabin and wheel places), so
# the shell hugs the collider the physics uses.
CARS = [
    Car("car00", "sedan", 1.8, 4.2, 0.8, 0.7, -0.15, 2.1, 0.78, 1.25),
    Car("car01", "hatch", 1.7, 3.7, 0.825, 0.75, -0.15, 1.85, 0.73, 1.0),
    Car("car02", "coupe", 1.8, 4.3, 0.75, 0.6, -0.15, 2.15, 0.78, 1.3),
    Car("car03", "estate", 1.8, 4.6, 0.825, 0.75, -0.15, 2.3, 0.78, 1.45),
    Car("car04", "roadster", 1.75, 4.0, 0.725, 0.55, -0.15, 2.0, 0.755, 1.15),
    Car("car05", "pickup", 1.9, 5.0, 0.875, 0.85, -0.15, 2.5, 0.83, 1.65),
    Car("car06", "van", 1.9, 4.8, 0.95, 1.0, -0.15, 2.4, 0.83, 1.55),
    Car("car07", "suv", 1.95, 4.6, 0.925, 0.95, -0.15, 2.3, 0.855, 1.45),
    Car("car08", "cabrio", 1.8, 4.2, 0.725, 0.55, -0.15, 2.1, 0.78, 1.25),
    Car("car09", "rally", 1.8, 4.1, 0.8, 0.7, -0.15, 2.05, 0.78, 1.2),
    Car("car10", "muscle", 1.9, 4.7, 0.775, 0.65, -0.15, 2.35, 0.83, 1.5),
    Car("car11", "classic", 1.75, 4.3, 0.8, 0.7, -0.15, 2.15, 0.755, 1.3),
    Car("car12", "sport", 1.85, 4.4, 0.725, 0.55, -0.15, 2.2, 0.805, 1.35),
    Car("car13", "luxury", 1.95, 5.0, 0.8, 0.7, -0.15, 2.5, 0.855, 1.65),
    Car("car14", "supercar", 2.0, 4.5, 0.7, 0.5, -0.15, 2.25, 0.88, 1.4),
]

# Per style: nose (run, drop) and tail (run, drop) of the shell's top corners,
# the greenhouse (rear and front of its base from the car's back, the run of
# the rear and front glass, its height) and whether it has a roof.
STYLES = {
    #            nose        tail        gh_rear gh_front  rear_run front_run  gh_h  roof
    "sedan":    ((0.55, 0.16), (0.35, 0.14), 1.05, 2.95, 0.45, 0.60, 0.52, True),
    "hatch":    ((0.45, 0.16), (0.10, 0.06), 0.15, 2.65, 0.22, 0.60, 0.56, True),
    "coupe":    ((0.60, 0.16), (0.30, 0.12), 0.85, 2.95, 0.85, 0.70, 0.46, True),
    "estate":   ((0.55, 0.16), (0.10, 0.06), 0.20, 3.30, 0.12, 0.62, 0.54, True),
    "roadster": ((0.60, 0.14), (0.30, 0.12), 1.55, 2.55, 0.00, 0.40, 0.30, False),
    "pickup":   ((0.45, 0.10), (0.05, 0.04), 2.05, 3.85, 0.05, 0.45, 0.62, True),
    "van":      ((0.30, 0.10), (0.05, 0.04), 0.05, 4.15, 0.04, 0.55, 0.62, True),
    "suv":      ((0.40, 0.12), (0.08, 0.06), 0.20, 3.30, 0.14, 0.55, 0.60, True),
    "cabrio":   ((0.55, 0.14), (0.30, 0.12), 1.40, 2.65, 0.00, 0.45, 0.30, False),
    "rally":    ((0.45, 0.16), (0.20, 0.10), 0.55, 2.90, 0.30, 0.62, 0.54, True),
    "muscle":   ((0.50, 0.08), (0.35, 0.10), 1.10, 3.05, 0.95, 0.62, 0.46, True),
    "classic":  ((0.45, 0.20), (0.45, 0.20), 1.15, 2.95, 0.30, 0.40, 0.56, True),
    "sport":    ((0.90, 0.16), (0.35, 0.10), 1.15, 3.05, 0.85, 0.80, 0.44, True),
    "luxury":   ((0.55, 0.14), (0.45, 0.14), 1.35, 3.45, 0.55, 0.60, 0.54, True),
    "supercar": ((1.05, 0.16), (0.40, 0.08), 1.25, 3.25, 1.05, 0.95, 0.42, True),
}


def build_car(doc, car):
    nose, tail, gh_rear, gh_front, rear_run, front_run, gh_h, roof = STYLES[car.style]
    m = S.new()
    hw = car.w / 2
    zr, zf = -car.l / 2, car.l / 2
    yb, yt = car.yb, car.yt
    st = car.style

    # Shell: the side profile, bevelled along every edge.
    shell = [(zr + 0.12, yb), (zf - 0.12, yb), (zf, yb + 0.14), (zf, yt - nose[1]), (zf - nose[0], yt),
             (zr + tail[0], yt), (zr, yt - tail[1]), (zr, yb + 0.14)]
    S.prism_x(m, "paint", shell, -hw, hw, bevel=0.07)

    # Greenhouse: glass on a narrower base, a paint roof over it.
    gb0, gb1 = zr + gh_rear, zr + gh_front
    inset = 0.12
    gy0 = yt - 0.02
    if st in ("roadster", "cabrio"):
        # Open top: a raked windscreen in a frame, two seats, a roll hoop or the folded hood.
        wf = gb1
        S.prism_x(m, "glass", [(wf - 0.05, gy0), (wf, gy0), (wf - front_run, gy0 + gh_h + 0.1),
                               (wf - front_run - 0.05, gy0 + gh_h + 0.1)], -hw + inset, hw - inset)
        S.prism_x(m, "trim", [(wf - front_run - 0.07, gy0 + gh_h + 0.08), (wf - front_run + 0.01, gy0 + gh_h + 0.08),
                              (wf - front_run - 0.02, gy0 + gh_h + 0.14), (wf - front_run - 0.08, gy0 + gh_h + 0.14)],
                  -hw + inset, hw - inset)
        for sx in (-1, 1):
            x0, x1 = sorted((sx * 0.12, sx * 0.62))
            S.bevel_box(m, "seat", (x0, yt - 0.05, wf - 1.35), (x1, yt + 0.12, wf - 0.75), 0.04)
            S.prism_x(m, "seat", [(wf - 1.42, yt), (wf - 1.28, yt), (wf - 1.38, yt + 0.55), (wf - 1.50, yt + 0.52)],
                      x0, x1)
        if st == "roadster":
            S.cylinder_x(m, "chrome", (0, yt + 0.45, wf - 1.6), 0.04, -0.6, 0.6, 8)
        else:
            S.bevel_box(m, "trim", (-hw + 0.15, yt - 0.02, zr + 0.35), (hw - 0.15, yt + 0.2, zr + 1.2), 0.08)
    elif st in ("pickup", "van"):
        # Upright cab: glass band with a paint roof, a near-vertical windscreen.
        top = gy0 + gh_h
        S.prism_x(m, "glass", [(gb0, gy0), (gb1, gy0), (gb1 - front_run, top - 0.08), (gb0 + rear_run, top - 0.08)],
                  -hw + inset, hw - inset, bevel=0.03)
        S.prism_x(m, "paint", [(gb0 - 0.02, top - 0.1), (gb1 - front_run + 0.02, top - 0.1),
                               (gb1 - front_run - 0.05, top + 0.06), (gb0 + rear_run + 0.03, top + 0.06)],
                  -hw + inset - 0.02, hw - inset + 0.02, bevel=0.04)
        if st == "van":
            # The cargo sides are paint, windows only over the front seats.
            S.prism_x(m, "paint", [(gb0 - 0.01, gy0 - 0.01), (gb1 - 1.25, gy0 - 0.01), (gb1 - 1.25, top - 0.09),
                                   (gb0 + rear_run, top - 0.09)], -hw + inset - 0.015, hw - inset + 0.015)
            S.box(m, "trim", (-0.5, yb + 0.25, zr - 0.01), (0.5, yt - 0.05, zr + 0.02))
        else:
            # The bed: walls round a dark floor behind the cab.
            bed0, bed1 = zr + 0.05, gb0 - 0.08
            S.box(m, "trim", (-hw + 0.12, yt - 0.01, bed0 + 0.1), (hw - 0.12, yt + 0.01, bed1))
            for sx in (-1, 1):
                x0, x1 = sorted((sx * (hw - 0.02), sx * (hw - 0.12)))
                S.bevel_box(m, "paint", (x0, yt - 0.05, bed0), (x1, yt + 0.32, bed1), 0.03)
            S.bevel_box(m, "paint", (-hw + 0.02, yt - 0.05, bed0), (hw - 0.02, yt + 0.3, bed0 + 0.1), 0.03)
            S.cylinder_x(m, "trim", (0, yt + 0.72, bed1 + 0.02), 0.035, -hw + 0.15, hw - 0.15, 8)
    else:
        top = gy0 + gh_h
        S.prism_x(m, "glass", [(gb0, gy0), (gb1, gy0), (gb1 - front_run, top - 0.05), (gb0 + rear_run, top - 0.05)],
                  -hw + inset, hw - inset, bevel=0.05)
        if roof:
            S.prism_x(m, "paint", [(gb0 + rear_run - 0.04, top - 0.07), (gb1 - front_run + 0.04, top - 0.07),
                                   (gb1 - front_run - 0.03, top), (gb0 + rear_run + 0.03, top)],
                      -hw + inset + 0.01, hw - inset - 0.01, bevel=0.04)
            # B pillars: two panes a side, read from the chase camera as a real cabin.
            mid = (gb0 + rear_run * 0.5 + gb1 - front_run * 0.5) / 2
            S.box(m, "paint", (-hw + inset - 0.012, gy0, mid - 0.05), (hw - inset + 0.012, top - 0.06, mid + 0.05))

    # Bumpers wrap the ends; the classic's and the luxury car's are chrome.
    bump = "chrome" if st in ("classic", "luxury") else "trim"
    S.bevel_box(m, bump, (-hw - 0.02, yb + 0.02, zf - 0.2), (hw + 0.02, yb + 0.24, zf + 0.06), 0.05)
    S.bevel_box(m, bump, (-hw - 0.02, yb + 0.02, zr - 0.06), (hw + 0.02, yb + 0.24, zr + 0.2), 0.05)
    # Grille between the headlights.
    S.box(m, "chrome" if st in ("luxury", "classic", "suv") else "trim",
          (-hw * 0.42, yb + 0.26, zf - 0.02), (hw * 0.42, yt - nose[1] - 0.03, zf + 0.015))

    # Wheel arches: dark flares round each wheel, proud of the sides.
    for sx in (-1, 1):
        for wz in (car.wz, -car.wz):
            x0, x1 = sorted((sx * (hw - 0.05), sx * (hw + 0.03)))
            S.arch_x(m, "trim", (0, WHEEL_Y, wz), WHEEL_R + 0.04, WHEEL_R + 0.12, x0, x1)

    # Lamps: head and tail clusters on the end faces, indicators at the corners.
    # Each between the bumper's top and the end face's top edge.
    bump_top = yb + 0.24
    ly = (bump_top + yt - nose[1]) / 2
    ty = (bump_top + yt - tail[1]) / 2 + 0.02
    lh = max(0.03, min(0.06, (yt - nose[1] - bump_top) / 2 - 0.01))
    for sx in (-1, 1):
        x0, x1 = sorted((sx * (hw - 0.1), sx * (hw - 0.42)))
        if st == "classic":
            for cx in (sx * (hw - 0.25),):  # square chrome-ringed lamps read as old
                S.box(m, "chrome", (cx - 0.13, ly - 0.13, zf - 0.01), (cx + 0.13, ly + 0.13, zf + 0.02))
                S.box(m, "headlamp", (cx - 0.1, ly - 0.1, zf), (cx + 0.1, ly + 0.1, zf + 0.03))
        else:
            S.box(m, "headlamp", (x0, ly - lh, zf - 0.02), (x1, ly + lh, zf + 0.02))
        S.box(m, "indicator", (min(x0, x1) if sx < 0 else max(x0, x1) - 0.06, ly - lh, zf - 0.01),
              (min(x0, x1) + 0.06 if sx < 0 else max(x0, x1), ly + lh, zf + 0.03))
        S.box(m, "taillamp", (x0, ty - 0.07, zr - 0.02), (x1, ty + 0.07, zr + 0.02))

    # Each style's own marks.
    if st == "suv":
        for sx in (-1, 1):
            S.box(m, "trim", (sx * 0.62 - 0.03, gy0 + gh_h, gb0 + 0.3), (sx * 0.62 + 0.03, gy0 + gh_h + 0.06, gb1 - 0.8))
        S.cylinder_x(m, "rubber", (0, (yb + yt) / 2 + 0.05, zr - 0.16), 0.3, -0.12, 0.12, 12)
        S.box(m, "chrome", (-0.22, yb + 0.04, zf + 0.06), (0.22, yb + 0.1, zf + 0.12))
    elif st == "rally":
        S.box(m, "trim", (-0.55, gy0 + gh_h + 0.01, gb1 - 0.9), (0.55, gy0 + gh_h + 0.09, gb1 - 0.8))
        for lx in (-0.36, -0.12, 0.12, 0.36):
            S.box(m, "headlamp", (lx - 0.08, gy0 + gh_h + 0.02, gb1 - 0.79), (lx + 0.08, gy0 + gh_h + 0.12, gb1 - 0.76))
        S.box(m, "trim", (-hw + 0.1, yt + 0.2, zr + 0.02), (hw - 0.1, yt + 0.24, zr + 0.3))
        S.box(m, "white", (-0.35, yt + 0.001, zr + 0.5), (0.35, yt + 0.012, zf - nose[0] - 0.05))
    elif st == "muscle":
        S.bevel_box(m, "trim", (-0.3, yt - 0.02, zf - nose[0] - 0.9), (0.3, yt + 0.12, zf - nose[0] - 0.25), 0.04)
        for sx in (-1, 1):
            S.box(m, "white", (sx * 0.22 - 0.08, yt + 0.001, zr + tail[0] + 0.02),
                  (sx * 0.22 + 0.08, yt + 0.012, zf - nose[0] - 0.02))
        S.prism_x(m, "trim", [(zr + 0.05, yt), (zr + 0.3, yt), (zr + 0.25, yt + 0.1), (zr + 0.05, yt + 0.1)],
                  -hw + 0.1, hw - 0.1)
    elif st in ("sport", "supercar"):
        wing_y = yt + (0.32 if st == "supercar" else 0.18)
        for sx in (-0.55, 0.55):
            S.box(m, "trim", (sx - 0.04, yt - 0.02, zr + 0.25), (sx + 0.04, wing_y, zr + 0.35))
        S.prism_x(m, "trim" if st == "supercar" else "paint",
                  [(zr + 0.05, wing_y), (zr + 0.5, wing_y), (zr + 0.45, wing_y + 0.05), (zr + 0.05, wing_y + 0.06)],
                  -hw + 0.05, hw - 0.05)
        for sx in (-1, 1):
            x0, x1 = sorted((sx * (hw + 0.005), sx * (hw - 0.1)))
            S.box(m, "trim", (x0, yb + 0.22, -0.2), (x1, yt - 0.12, 0.45))
    elif st == "luxury":
        S.box(m, "chrome", (-hw - 0.005, yb + 0.3, zr + 0.5), (hw + 0.005, yb + 0.34, zf - 0.5))
        S.cylinder_y(m, "chrome", (0, 0, zf - 0.2), 0.03, yt, yt + 0.09, 6)
    elif st == "classic":
        S.box(m, "white", (-hw - 0.003, yb + 0.22, zr + 0.3), (hw + 0.003, yb + 0.3, zf - 0.3))
    elif st == "coupe":
        S.box(m, "trim", (-hw + 0.2, yt - 0.02, zr + 0.02), (hw - 0.2, yt + 0.05, zr + 0.15))
    elif st == "estate" or st == "hatch":
        S.box(m, "trim", (-0.5, gy0 + gh_h - 0.08, zr + gh_rear - 0.05), (0.5, gy0 + gh_h - 0.02, zr + gh_rear + 0.05))
    # Door shut lines on every closed car: a slim dark seam down each side.
    for sx in (-1, 1):
        for dz in ((gb0 + gb1) / 2 - 0.05, gb1 - front_run * 0.3):
            if st in ("van", "pickup") and dz < gb0 + 0.2:
                continue
            x0, x1 = sorted((sx * (hw + 0.002), sx * (hw - 0.01)))
            S.box(m, "trim", (x0, yb + 0.16, dz - 0.012), (x1, yt - 0.1, dz + 0.012))

    root = doc.node(car.name)
    doc.node("body", m, parent=root)

    # Lamp lenses that light up: drawn by the car's StopLights, BackLights and
    # FrontLights objects with their materials ("paint"), just proud of the clusters.
    for name, z0, z1, y, inner in (("stop_lights", zr - 0.04, zr - 0.02, ty, 0.26),
                                   ("back_lights", zr - 0.04, zr - 0.02, ty, 0.42),
                                   ("front_lights", zf + 0.02, zf + 0.035, ly, 0.42)):
        lm = S.new()
        for sx in (-1, 1):
            if name == "back_lights":
                x0, x1 = sorted((sx * (hw - 0.42), sx * (hw - 0.5)))
            elif name == "stop_lights":
                x0, x1 = sorted((sx * (hw - 0.1), sx * (hw - 0.3)))
            else:
                x0, x1 = sorted((sx * (hw - 0.1), sx * (hw - inner)))
            h = lh if name == "front_lights" else 0.06
            S.box(lm, "paint", (x0, y - h, z0), (x1, y + h, z1))
        doc.node(name, lm, parent=root)


# Round enough from the chase camera; each vertex costs a software renderer's
# vertex stage, and four wheels outweigh the body.
WHEEL_SEGMENTS = 14


def build_wheel(doc):
    """The tyre with its rim, axle along y (the template turns it onto x). Both faces dressed."""
    m = S.new()
    r, hw = WHEEL_R, 0.13
    S.cylinder_y(m, "rubber", (0, 0, 0), r, -hw + 0.03, hw - 0.03, WHEEL_SEGMENTS, caps=(False, False))
    S.cylinder_y(m, "rubber", (0, 0, 0), r, hw - 0.03, hw, WHEEL_SEGMENTS, caps=(False, False), radius_top=r - 0.05)
    S.cylinder_y(m, "rubber", (0, 0, 0), r - 0.05, -hw, -hw + 0.03, WHEEL_SEGMENTS, caps=(False, False), radius_top=r)
    for side in (-1, 1):
        y = side * hw
        # Sidewall ring, then the rim's dish, spokes and hub.
        ring_o, ring_i = [], []
        for i in range(WHEEL_SEGMENTS + 1):
            a = 2 * math.pi * i / WHEEL_SEGMENTS * side
            ring_o.append((math.sin(a) * (r - 0.05), y, math.cos(a) * (r - 0.05)))
            ring_i.append((math.sin(a) * 0.22, y, math.cos(a) * 0.22))
        for i in range(WHEEL_SEGMENTS):
            m.face("rubber", [ring_o[i], ring_o[i + 1], ring_i[i + 1], ring_i[i]])
        S.cylinder_y(m, "chrome", (0, 0, 0), 0.22, min(y, y * 0.85), max(y, y * 0.85), WHEEL_SEGMENTS,
                     caps=(side < 0, side > 0))
        for k in range(5):
            a = 2 * math.pi * k / 5
            c, s = math.cos(a), math.sin(a)
            px, pz = -s * 0.025, c * 0.025
            p = [(s * 0.05 + px, pz + c * 0.05), (s * 0.2 + px, pz + c * 0.2), (s * 0.2 - px, -pz + c * 0.2),
                 (s * 0.05 - px, -pz + c * 0.05)]
            y0, y1 = sorted((y, y + side * 0.015))
            top = [(q[0], y1 if side > 0 else y0, q[1]) for q in p]
            m.face("steel", top if side > 0 else list(reversed(top)))
        S.cylinder_y(m, "steel", (0, 0, 0), 0.05, min(y, y + side * 0.02), max(y, y + side * 0.02), 8,
                     caps=(side < 0, side > 0))
    doc.node("tyre", m)


# ---------------------------------------------------------------- level kit

def striped_x(m, mats, x0, x1, lo_yz, hi_yz, count):
    """A bar along x in alternating bands (barrier arms, deep bars)."""
    step = (x1 - x0) / count
    for i in range(count):
        S.box(m, mats[i % len(mats)], (x0 + i * step, lo_yz[0], lo_yz[1]), (x0 + (i + 1) * step, hi_yz[0], hi_yz[1]))


def piece_cone(doc):
    m = S.new()
    S.bevel_box(m, "trim", (-0.25, 0, -0.25), (0.25, 0.05, 0.25), 0.02)
    S.cylinder_y(m, "paint", (0, 0, 0), 0.2, 0.05, 0.3, 12, caps=(False, False), radius_top=0.155)
    S.cylinder_y(m, "reflector", (0, 0, 0), 0.155, 0.3, 0.42, 12, caps=(False, False), radius_top=0.127)
    S.cylinder_y(m, "paint", (0, 0, 0), 0.127, 0.42, 0.55, 12, caps=(False, False), radius_top=0.097)
    S.cylinder_y(m, "reflector", (0, 0, 0), 0.097, 0.55, 0.64, 12, caps=(False, False), radius_top=0.077)
    S.cylinder_y(m, "paint", (0, 0, 0), 0.077, 0.64, 0.8, 12, caps=(False, True), radius_top=0.04)
    doc.node("cone", m)


def piece_bollard(doc):
    m = S.new()
    S.cylinder_y(m, "trim", (0, 0, 0), 0.27, 0.0, 0.04, 16)
    S.cylinder_y(m, "paint", (0, 0, 0), 0.25, 0.04, 0.62, 16, caps=(False, False))
    S.cylinder_y(m, "reflector", (0, 0, 0), 0.252, 0.62, 0.72, 16, caps=(False, False))
    S.cylinder_y(m, "red", (0, 0, 0), 0.25, 0.72, 0.9, 16, caps=(False, False))
    S.cylinder_y(m, "red", (0, 0, 0), 0.25, 0.9, 1.0, 16, caps=(False, True), radius_top=0.2)
    doc.node("bollard", m)


def piece_barrier(doc):
    root = doc.node("barrier")
    post = S.new()
    S.bevel_box(post, "paint", (-0.15, 0, -0.15), (0.15, 1.2, 0.15), 0.03)
    S.bevel_box(post, "trim", (-0.2, 0, -0.2), (0.2, 0.12, 0.2), 0.03)
    S.bevel_box(post, "yellow", (-0.17, 0.85, -0.17), (0.17, 1.12, 0.17), 0.03)
    doc.node("post", post, parent=root)
    arm = S.new()
    # Red and white, the red being the arm's own material so a hit blinks it.
    striped_x(arm, ["paint", "white"], 0.0, 4.4, (-0.075, -0.075), (0.075, 0.075), 8)
    S.box(arm, "reflector", (4.3, -0.09, -0.08), (4.4, 0.09, 0.08))
    doc.node("arm", arm, parent=root)


def piece_container(doc):
    m = S.new()
    w, h, l = 1.2, 2.6, 3.0
    S.box(m, "paint", (-w + 0.05, 0.05, -l + 0.05), (w - 0.05, h - 0.05, l - 0.05))
    # Ribs down both sides and across the roof: the corrugation that makes it a container.
    ribs = 14
    for i in range(ribs):
        z = -l + 0.3 + i * (2 * l - 0.6) / (ribs - 1)
        for sx in (-1, 1):
            x0, x1 = sorted((sx * (w - 0.05), sx * w))
            S.box(m, "paint", (x0, 0.12, z - 0.09), (x1, h - 0.12, z + 0.09), skip=("-y", "+y"))
        S.box(m, "paint", (-w + 0.12, h - 0.05, z - 0.09), (w - 0.12, h - 0.02, z + 0.09), skip=("-y",))
    # Corner posts and rails in a darker steel.
    for sx in (-1, 1):
        for sz in (-1, 1):
            x0, x1 = sorted((sx * w, sx * (w - 0.15)))
            z0, z1 = sorted((sz * l, sz * (l - 0.15)))
            S.box(m, "trim", (x0, 0, z0), (x1, h, z1))
            # Corner castings, proud of the posts top and bottom: where a crane's twistlocks grip.
            cx0, cx1 = sorted((sx * (w + 0.015), sx * (w - 0.18)))
            cz0, cz1 = sorted((sz * (l + 0.015), sz * (l - 0.18)))
            for y0, y1 in ((0.0, 0.16), (h - 0.16, h + 0.015)):
                S.box(m, "steel", (cx0, y0, cz0), (cx1, y1, cz1))
        x0, x1 = sorted((sx * w, sx * (w - 0.12)))
        S.box(m, "trim", (x0, 0, -l), (x1, 0.12, l))
        S.box(m, "trim", (x0, h - 0.12, -l), (x1, h, l))
    for sz in (-1, 1):
        z0, z1 = sorted((sz * l, sz * (l - 0.12)))
        S.box(m, "trim", (-w, h - 0.12, z0), (w, h, z1))
        S.box(m, "trim", (-w, 0, z0), (w, 0.12, z1))
    # Doors at the back: two leaves, hinges, locking bars and their handles.
    S.box(m, "paint", (-w + 0.15, 0.12, -l - 0.02), (w - 0.15, h - 0.12, -l + 0.06))
    S.box(m, "trim", (-0.02, 0.12, -l - 0.03), (0.02, h - 0.12, -l))
    for sx in (-1, 1):
        for y in (0.45, 1.3, 2.15):
            x0, x1 = sorted((sx * (w - 0.15), sx * (w - 0.28)))
            S.box(m, "steel", (x0, y - 0.06, -l - 0.05), (x1, y + 0.06, -l - 0.02))
    for bx in (-0.75, -0.35, 0.35, 0.75):
        S.box(m, "steel", (bx - 0.025, 0.15, -l - 0.06), (bx + 0.025, h - 0.15, -l - 0.02))
        S.box(m, "steel", (bx - 0.06, 1.15, -l - 0.09), (bx + 0.06, 1.3, -l - 0.02))
    # The front end is ribbed too.
    for i in range(7):
        x = -w + 0.35 + i * (2 * w - 0.7) / 6
        S.box(m, "paint", (x - 0.06, 0.12, l - 0.05), (x + 0.06, h - 0.12, l), skip=("-y", "+y"))
    doc.node("container", m)


def piece_crate(doc):
    """A crate of boards on a pallet, both inside the 1.2 m cube the collider fills."""
    doc.material("plank_light", lin((0.80, 0.64, 0.42)), roughness=0.9)
    m = S.new()
    s = 0.6
    base = 0.16  # the pallet's height
    # The pallet: three runners under deck boards with gaps, the forklift's way in between.
    for x in (-0.5, 0.0, 0.5):
        S.box(m, "wood_dark", (x - 0.07, 0.0, -s), (x + 0.07, base - 0.03, s))
    for i in range(5):
        z = -s + 0.1 + i * (2 * s - 0.2) / 4
        S.box(m, "plank_light", (-s, base - 0.03, z - 0.09), (s, base, z + 0.09))
    # The crate: a box of boards, the seams dark between them.
    S.box(m, "paint", (-s + 0.04, base, -s + 0.04), (s - 0.04, 2 * s - 0.04, s - 0.04))
    rows = 4
    hgt = (2 * s - base) / rows
    for r in range(rows):
        y = base + r * hgt
        for sx in (-1, 1):
            x0, x1 = sorted((sx * (s - 0.04), sx * (s - 0.01)))
            S.box(m, "paint", (x0, y + 0.015, -s + 0.1), (x1, y + hgt - 0.015, s - 0.1), skip=("-y", "+y"))
        for sz in (-1, 1):
            z0, z1 = sorted((sz * (s - 0.04), sz * (s - 0.01)))
            S.box(m, "paint", (-s + 0.1, y + 0.015, z0), (s - 0.1, y + hgt - 0.015, z1), skip=("-y", "+y"))
    # Frame boards on every edge and a diagonal brace on each side.
    for a in (-1, 1):
        for b in (-1, 1):
            S.box(m, "wood_dark", (a * s - (0.1 if a > 0 else 0), base, b * s - (0.1 if b > 0 else 0)),
                  (a * s + (0.1 if a < 0 else 0), 2 * s, b * s + (0.1 if b < 0 else 0)))
            S.box(m, "wood_dark", (-s, (base if a < 0 else 2 * s - 0.1), b * s - (0.1 if b > 0 else 0)),
                  (s, (base + 0.1 if a < 0 else 2 * s), b * s + (0.1 if b < 0 else 0)))
            S.box(m, "wood_dark", (a * s - (0.1 if a > 0 else 0), (base if b < 0 else 2 * s - 0.1), -s),
                  (a * s + (0.1 if a < 0 else 0), (base + 0.1 if b < 0 else 2 * s), s))
    lo, hi = base + 0.1, 2 * s - 0.1
    for sz in (-1, 1):
        z = sz * (s + 0.0)
        z0, z1 = sorted((z, z - sz * 0.02))
        p = [(-s + 0.1, lo, z1 if sz > 0 else z0), (-s + 0.22, lo, z1 if sz > 0 else z0),
             (s - 0.1, hi - 0.12, z1 if sz > 0 else z0), (s - 0.1, hi, z1 if sz > 0 else z0),
             (s - 0.22, hi, z1 if sz > 0 else z0), (-s + 0.1, lo + 0.12, z1 if sz > 0 else z0)]
        m.face("wood_dark", p if sz > 0 else list(reversed(p)))
    for sx in (-1, 1):
        x = sx * s
        p = [(x, lo, -s + 0.1), (x, lo, -s + 0.22), (x, hi - 0.12, s - 0.1), (x, hi, s - 0.1), (x, hi, s - 0.22),
             (x, lo + 0.12, -s + 0.1)]
        m.face("wood_dark", list(reversed(p)) if sx > 0 else p)
    doc.node("crate", m)


def piece_plank(doc):
    m = S.new()
    S.bevel_box(m, "paint", (-2, 0, -0.3), (2, 0.08, 0.3), 0.02)
    for z in (-0.1, 0.1):
        S.box(m, "wood_dark", (-1.98, 0.079, z - 0.01), (1.98, 0.082, z + 0.01))
    doc.node("plank", m)


def piece_ramp(doc):
    doc.material("grip", lin((1.0, 1.0, 1.0)), roughness=0.95, texture="../../textures/grip.png")
    m = S.new()
    # Slope rising along +z from the ground to 1.2 m over 6 m, 4 m wide: the
    # timber body, a grippy tread on the slope, hazard stripes along both edges.
    S.prism_x(m, "paint", [(-3, 0), (3, 0), (3, 1.2)], -1.85, 1.85)
    slope = 0.2
    rise = 0.012  # the tread sits just proud of the slope
    tread = [(-2.9, (-2.9 + 3) * slope + rise), (2.9, (2.9 + 3) * slope + rise), (2.9, 1.2 + rise), (-2.9, rise)]
    y0, y1 = tread[0][1], tread[1][1]
    m.face("grip", [(-1.8, y0, -2.9), (-1.8, y1, 2.9), (1.8, y1, 2.9), (1.8, y0, -2.9)])
    # Cleats across the tread every half metre: what the tyres bite on.
    for i in range(12):
        z = -2.72 + i * 0.5
        y = (z + 3) * slope + rise
        S.prism_x(m, "trim", [(z - 0.03, y - 0.01), (z + 0.03, y - 0.01 + 0.006), (z + 0.03, y + 0.025),
                              (z - 0.03, y + 0.02)], -1.7, 1.7)
    for sx in (-1, 1):
        x0, x1 = sorted((sx * 1.85, sx * 2.0))
        S.prism_x(m, "hazard", [(-3, 0), (3, 0), (3, 1.22), (-3, 0.02)], x0, x1)
        # Timber posts under the sides, the frame that carries the slope.
        for z in (-1.0, 1.0, 2.8):
            top = (z + 3) * slope
            xa, xb = sorted((sx * 1.86, sx * 1.78))
            S.box(m, "wood_dark", (xa - (0.0 if sx > 0 else 0.0), 0.0, z - 0.08), (xb, top - 0.01, z + 0.08),
                  skip=("-y", "+y"))
    # A steel lip where the car drives on, and a hazard band across the high end's drop.
    S.prism_x(m, "steel", [(-3.02, 0.0), (-2.9, 0.0), (-2.9, rise + 0.02), (-3.02, 0.005)], -1.85, 1.85)
    S.box(m, "trim", (-2, 0, 2.9), (2, 1.1, 3.0))
    S.box(m, "hazard", (-2, 1.1, 2.9), (2, 1.22, 3.02), uv_scale=2.0)
    doc.node("ramp", m)


def piece_lift(doc):
    m = S.new()
    S.box(m, "paint", (-1.5, 0.0, -2.5), (1.5, 0.3, 2.5))
    # A hazard frame round the plate: the edge the car must not miss.
    for (x0, z0, x1, z1) in ((-1.8, -2.8, 1.8, -2.5), (-1.8, 2.5, 1.8, 2.8), (-1.8, -2.5, -1.5, 2.5),
                             (1.5, -2.5, 1.8, 2.5)):
        S.box(m, "hazard", (x0, 0.0, z0), (x1, 0.3, z1))
    for i in range(9):
        z = -2.2 + i * 0.55
        S.box(m, "steel", (-1.35, 0.3, z - 0.04), (1.35, 0.33, z + 0.04))
    doc.node("platform", m)


def piece_rotater(doc):
    m = S.new()
    S.cylinder_y(m, "hazard", (0, 0, 0), 3.2, 0.0, 0.2, 32, cap_mat="paint", uv_scale=1.0)
    S.cylinder_y(m, "paint", (0, 0, 0), 2.9, 0.2, 0.205, 32, caps=(False, True))
    # Arrows round the disc show which way it turns.
    for k in range(4):
        a = 2 * math.pi * k / 4
        c, s = math.cos(a), math.sin(a)

        def p(r, t):
            return (s * r + c * t, 0.21, c * r - s * t)

        m.face("yellow", [p(1.6, -0.25), p(2.4, -0.25), p(2.4, 0.2), p(1.6, 0.2)])
        m.face("yellow", [p(1.4, 0.2), p(2.6, 0.2), p(2.0, 0.7)])
    S.cylinder_y(m, "steel", (0, 0, 0), 0.6, 0.205, 0.24, 16)
    doc.node("disc", m)


def piece_mine(doc):
    m = S.new()
    S.cylinder_y(m, "paint", (0, 0, 0), 0.3, 0.0, 0.07, 16, caps=(False, True))
    S.cylinder_y(m, "paint", (0, 0, 0), 0.3, 0.07, 0.12, 16, caps=(False, True), radius_top=0.18)
    S.cylinder_y(m, "red", (0, 0, 0), 0.06, 0.12, 0.16, 8)
    # Six detonator pins round the dome.
    for k in range(6):
        a = 2 * math.pi * k / 6
        S.box(m, "steel", (math.sin(a) * 0.2 - 0.015, 0.1, math.cos(a) * 0.2 - 0.015),
              (math.sin(a) * 0.2 + 0.015, 0.16, math.cos(a) * 0.2 + 0.015))
    doc.node("mine", m)


def piece_deepbar(doc):
    m = S.new()
    striped_x(m, ["paint", "yellow"], -2, 2, (-0.15, -0.15), (0.15, 0.15), 10)
    doc.node("bar", m)


def piece_marker(doc):
    m = S.new()
    S.cylinder_y(m, "trim", (0, 0, 0), 0.17, 0.0, 0.06, 12)
    S.cylinder_y(m, "paint", (0, 0, 0), 0.15, 0.06, 1.4, 12, caps=(False, True))
    for y in (0.9, 1.15):
        S.cylinder_y(m, "reflector", (0, 0, 0), 0.153, y, y + 0.1, 12, caps=(False, False))
    doc.node("marker", m)


def piece_wall(doc):
    m = S.new()
    S.box(m, "paint", (-5, 0.08, -0.2), (5, 0.92, 0.2), uv_scale=0.5)
    S.bevel_box(m, "concrete", (-5, 0.9, -0.24), (5, 1.0, 0.24), 0.03)
    S.box(m, "concrete", (-5, 0.0, -0.22), (5, 0.1, 0.22))
    for i in range(1, 5):
        x = -5 + i * 2
        S.box(m, "trim", (x - 0.01, 0.1, -0.205), (x + 0.01, 0.9, 0.205))
    doc.node("wall", m)


def piece_ground(doc):
    m = S.new()
    # 60 x 60 lot, 0.5 deep, centred: asphalt inside a concrete border.
    # Painted bays down both sides (5 m deep, 2.5 m wide), open asphalt between.
    S.box(m, "asphalt", (-23.5, 0.249, -28.5), (23.5, 0.25, 28.5), uv_scale=0.25, skip=("-y", "-x", "+x", "-z", "+z"))
    for x0, x1 in ((-28.5, -23.5), (23.5, 28.5)):
        # u along the row of bays (one tile a bay), v across it, the stop line at the outer edge.
        outer = x0 if x0 < 0 else x1

        def uv(x, z):
            return ((z + 28.5) / 2.5, abs(x - outer) / 5.0)

        corners = [(x0, 0.25, -28.5), (x0, 0.25, 28.5), (x1, 0.25, 28.5), (x1, 0.25, -28.5)]
        m.face("bays", corners, uvs=[uv(c[0], c[2]) for c in corners])
    for (x0, z0, x1, z1) in ((-30, -30, 30, -28.5), (-30, 28.5, 30, 30), (-30, -28.5, -28.5, 28.5),
                             (28.5, -28.5, 30, 28.5)):
        S.box(m, "concrete", (x0, -0.25, z0), (x1, 0.25, z1), uv_scale=0.5, skip=("-y",))
    S.box(m, "concrete", (-28.5, -0.25, -28.5), (28.5, 0.249, 28.5), skip=("+y", "-y"))
    doc.node("ground", m)


def sign_warning(doc):
    """A triangular warning sign facing -z (the camera): a red rim round the plate, then the mark."""
    root = doc.node("warning")
    plate = S.new()
    h = 0.8

    def tri(scale, z):
        return [(-0.45 * scale, -h / 2 * scale + (1 - scale) * 0.1, z), (0.0, h / 2 * scale - (1 - scale) * 0.05, z),
                (0.45 * scale, -h / 2 * scale + (1 - scale) * 0.1, z)]

    outer = tri(1.0, -0.025)
    inner = tri(0.8, -0.03)
    back = [(p[0], p[1], 0.025) for p in outer]
    plate.face("red", outer)
    plate.face("red", list(reversed(back)))
    for i in range(3):
        a, b = outer[i], outer[(i + 1) % 3]
        plate.face("red", [a, (a[0], a[1], 0.025), (b[0], b[1], 0.025), b])
    plate.face("paint", inner)
    # Dressed on both faces: whichever way it turns to the camera, it reads.
    plate.face("paint", list(reversed([(p[0], p[1], 0.03) for p in inner])))
    doc.node("plate", plate, parent=root)
    mark = S.new()
    for z0, z1 in ((-0.045, -0.03), (0.03, 0.045)):
        S.box(mark, "paint", (-0.04, -0.08, z0), (0.04, 0.2, z1))
        S.box(mark, "paint", (-0.045, -0.2, z0), (0.045, -0.12, z1))
    doc.node("mark", mark, parent=root)


# ---------------------------------------------------------------- lot edges
#
# Kerbs and fences are laid in every length from a few centimetres to the
# whole lot, each one stretched from a unit block (x, y and z from -0.5 to
# 0.5, as the plain box they stand for, so the level's sizes and colliders
# stay what they are). What would show the stretch (posts, joints, texture
# grain along the length) is left out: every detail runs the whole length or
# sits across it, so a 0.3 m kerb and a 57 m one read the same.

def piece_kerb(doc):
    """A concrete kerb (0.5 m high, 0.35 m deep in the levels) with chamfered top edges and a painted top."""
    doc.material("kerb_chamfer", lin((0.84, 0.83, 0.80)), roughness=0.9)
    doc.material("kerb_grime", lin((0.44, 0.43, 0.41)), roughness=1.0)
    doc.material("kerb_paint", lin((0.98, 0.80, 0.10)), roughness=0.6)
    m = S.new()
    # The profile across the kerb (z, y): upright faces up to the chamfers (about 7 cm each way). The faces are
    # the paint slot: the template's concrete, and the alert colour when a touch makes the kerb blink.
    hexagon = [(0.5, -0.5), (0.5, 0.36), (0.3, 0.5), (-0.3, 0.5), (-0.5, 0.36), (-0.5, -0.5)]
    m.face("paint", [(-0.5, y, z) for z, y in hexagon])
    m.face("paint", [(0.5, y, z) for z, y in reversed(hexagon)])
    S.box(m, "paint", (-0.5, -0.5, -0.5), (0.5, 0.36, 0.5), skip=("-y", "+y", "-x", "+x"))
    # The chamfers catch the sun along the whole run; the painted top reads from the chase camera.
    m.face("kerb_chamfer", [(-0.5, 0.36, -0.5), (-0.5, 0.5, -0.3), (0.5, 0.5, -0.3), (0.5, 0.36, -0.5)])
    m.face("kerb_chamfer", [(-0.5, 0.5, 0.3), (-0.5, 0.36, 0.5), (0.5, 0.36, 0.5), (0.5, 0.5, 0.3)])
    m.face("kerb_paint", [(-0.5, 0.5, -0.3), (-0.5, 0.5, 0.3), (0.5, 0.5, 0.3), (0.5, 0.5, -0.3)])
    # Road grime along the foot of both faces, a hair proud of them.
    for z in (-0.503, 0.503):
        quad = [(-0.5, -0.5, z), (-0.5, -0.36, z), (0.5, -0.36, z), (0.5, -0.5, z)]
        m.face("kerb_grime", quad if z < 0 else list(reversed(quad)))
    doc.node("kerb", m)


def piece_fence(doc):
    """A site fence (1.2 m high, 0.12 m deep in the levels): a panel in the paint slot (the template's colour, and
    the alert colour when a touch makes it blink) between a galvanised top rail and a mid rail, over a yellow kick
    board; end posts close it."""
    doc.material("fence_rail", lin((0.70, 0.73, 0.76)), roughness=0.5)
    doc.material("fence_kick", lin((0.98, 0.76, 0.08)), roughness=0.6)
    doc.material("fence_post", lin((0.30, 0.32, 0.34)), roughness=0.7)
    m = S.new()
    S.box(m, "paint", (-0.5, -0.30, -0.2), (0.5, 0.40, 0.2), skip=("-y", "+y"))
    # Rails chamfered across only: a bevel at the ends would stretch with the fence.
    S.prism_x(m, "fence_rail", [(-0.5, 0.40), (0.5, 0.40), (0.5, 0.47), (0.3, 0.5), (-0.3, 0.5), (-0.5, 0.47)],
              -0.5, 0.5)
    S.box(m, "fence_rail", (-0.5, 0.02, -0.35), (0.5, 0.08, 0.35), skip=("-x", "+x"))
    S.box(m, "fence_kick", (-0.5, -0.5, -0.45), (0.5, -0.30, 0.45), skip=("-y",))
    for x0, x1 in ((-0.5, -0.496), (0.496, 0.5)):
        S.box(m, "fence_post", (x0, -0.5, -0.5), (x1, 0.52, 0.5), skip=("-y",))
    doc.node("fence", m)


PIECES = [piece_cone, piece_bollard, piece_barrier, piece_container, piece_crate, piece_plank, piece_ramp,
          piece_lift, piece_rotater, piece_mine, piece_deepbar, piece_marker, piece_wall, piece_ground,
          piece_kerb, piece_fence]


# ---------------------------------------------------------------- places round the lots
#
# A place is drawn in chunks, each in the frame of one edge of a level's
# bounds: the edge along x (x = 0 its middle, the nominal edge SIDE_M long),
# the lot behind -z (nothing of a chunk reaches behind z = 0), the world
# outward along +z, the ground's top at y = 0.
# Each edge has its stretch and the corner past its +x end, so four of each
# (turned a quarter each) close a ring round the lot with no gaps. The
# ground (wide and flat, so the renderer draws it last and never into the
# shadow map) and what stands on it are separate nodes; plain parts share
# one vertex-coloured primitive, so a node is one or two draws.

SIDE_M = 60.0     # the nominal edge the chunks are made for; the layout stretches them to the level's
CORNER_M = 44.0   # how far a chunk runs past its edge's end, and so how deep the ring is


def place_materials(doc):
    for name, c in (("plaster_cream", (0.90, 0.84, 0.70)), ("plaster_blue", (0.56, 0.68, 0.80)),
                    ("plaster_rose", (0.86, 0.62, 0.56)), ("plaster_grey", (0.72, 0.73, 0.74)),
                    ("plaster_green", (0.62, 0.76, 0.62)), ("tower_glass", (0.36, 0.50, 0.62)),
                    ("roof_dark", (0.30, 0.31, 0.33)), ("awning_red", (0.82, 0.22, 0.18)),
                    ("awning_green", (0.20, 0.56, 0.34)), ("awning_blue", (0.18, 0.40, 0.74)),
                    ("road_paint", (0.95, 0.95, 0.92)), ("kerb_edge", (0.80, 0.80, 0.78)),
                    ("box_red", (0.74, 0.18, 0.14)), ("box_blue", (0.16, 0.36, 0.62)),
                    ("box_green", (0.18, 0.52, 0.34)), ("box_orange", (0.90, 0.50, 0.12)),
                    ("box_white", (0.88, 0.88, 0.86)), ("box_teal", (0.12, 0.55, 0.58)),
                    ("hull_dark", (0.16, 0.20, 0.30)), ("hull_red", (0.62, 0.14, 0.12)),
                    ("crane_blue", (0.20, 0.42, 0.72)), ("shed_grey", (0.64, 0.66, 0.68)),
                    ("shed_roof", (0.42, 0.50, 0.56)), ("quay_edge", (0.98, 0.78, 0.08)),
                    ("lamp_lens", (1.0, 0.96, 0.84)),
                    # The grounds in plain colours (the lot's textures' average): far off the
                    # grain does not show, and a textured part would be a draw of its own.
                    ("pavement", (0.64, 0.63, 0.60)), ("road", (0.35, 0.36, 0.38)), ("apron", (0.60, 0.59, 0.56))):
        doc.material(name, lin(c), roughness=0.85)
    doc.material("sea", lin((0.16, 0.40, 0.55)), roughness=0.1)
    doc.material("far_ground", lin((0.40, 0.41, 0.40)), roughness=1.0)


def _rand(i, seed):
    return _hash(i, 7, seed)


def _windows_on_face(m, mat, x0, x1, y0, y1, z, facing, cols, rows):
    """Rows of window panes on a wall at depth z facing -z (facing < 0) or +z."""
    w = (x1 - x0) / cols
    h = (y1 - y0) / rows
    d = 0.06 * (1 if facing > 0 else -1)
    for r in range(rows):
        for c in range(cols):
            a, b = x0 + c * w + w * 0.2, x0 + (c + 1) * w - w * 0.2
            lo_y, hi_y = y0 + r * h + h * 0.25, y0 + (r + 1) * h - h * 0.15
            # One face a pane, proud of the wall: a box's other faces would never be seen.
            zz = z + d
            if facing < 0:
                m.face(mat, [(a, lo_y, zz), (a, hi_y, zz), (b, hi_y, zz), (b, lo_y, zz)])
            else:
                m.face(mat, [(b, lo_y, zz), (b, hi_y, zz), (a, hi_y, zz), (a, lo_y, zz)])


def _building(m, x0, x1, z0, z1, height, wall, seed, shop=True):
    S.box(m, wall, (x0, 0, z0), (x1, height, z1), skip=("-y",))
    S.box(m, "roof_dark", (x0 - 0.2, height, z0 - 0.2), (x1 + 0.2, height + 0.35, z1 + 0.2), skip=("-y",))
    # A plant room on some roofs breaks the skyline.
    if _rand(seed, 11) > 0.5:
        S.box(m, "plaster_grey", (x0 + 1.5, height + 0.35, z0 + 1.5), (x0 + 4.0, height + 2.2, z0 + 4.0),
              skip=("-y",))
    floors = max(2, int((height - 3.5) / 3.0))
    cols = max(2, int((x1 - x0) / 2.6))
    base = 4.0 if shop else 1.0
    _windows_on_face(m, "window", x0 + 0.4, x1 - 0.4, base, height - 0.6, z0, -1, cols, floors)
    if shop:
        # A shop front and its awning at the street.
        S.box(m, "window", (x0 + 0.8, 0.4, z0 - 0.05), (x1 - 0.8, 2.9, z0), skip=("-y", "+y", "-x", "+x"))
        awning = ("awning_red", "awning_green", "awning_blue")[int(_rand(seed, 12) * 3) % 3]
        S.prism_x(m, awning, [(z0, 3.1), (z0, 3.5), (z0 - 1.4, 3.0), (z0 - 1.4, 2.85)], x0 + 0.6, x1 - 0.6)


def _tree(m, x, z, y=0.0, k=1.0):
    S.cylinder_y(m, "bark", (x, 0, z), 0.16 * k, y, y + 1.8 * k, 6, caps=(False, False), radius_top=0.12 * k)
    S.cylinder_y(m, "leaves", (x, 0, z), 1.5 * k, y + 1.6 * k, y + 3.2 * k, 8, caps=(True, False),
                 radius_top=1.2 * k)
    S.cylinder_y(m, "leaves", (x, 0, z), 1.2 * k, y + 3.2 * k, y + 4.8 * k, 8, caps=(False, True),
                 radius_top=0.2 * k)


def _lamp_post(m, x, z, y=0.0, arm=1.0, height=6.0):
    """A post with its arm reaching along +z by `arm` metres (negative: -z)."""
    S.cylinder_y(m, "steel", (x, 0, z), 0.09, y, y + height, 6, caps=(False, True), radius_top=0.07)
    z0, z1 = sorted((z, z + arm))
    S.box(m, "steel", (x - 0.04, y + height - 0.1, z0), (x + 0.04, y + height, z1))
    e = z + arm
    S.box(m, "trim", (x - 0.18, y + height - 0.2, e - 0.35), (x + 0.18, y + height, e + 0.35))
    # A plain pale lens: a glowing one would be a draw of its own in every chunk, unseen by day.
    S.box(m, "lamp_lens", (x - 0.14, y + height - 0.21, e - 0.3), (x + 0.14, y + height - 0.2, e + 0.3),
          skip=("+y",))


def _chunk(doc, name, build):
    """Two nodes of one chunk: `name` along its edge (x -SIDE_M/2..SIDE_M/2, stretched
    to the level's edge) and `name`_corner past the edge's end (its x = 0 the
    edge's end, never stretched), so a ring closes round a lot of any size."""
    half = SIDE_M / 2
    doc.node(name, build(-half, half))
    corner = S.new()
    corner.extend(build(half, half + CORNER_M), (-half, 0.0, 0.0))
    doc.node(name + "_corner", corner)


def city_ground(a, b):
    m = S.new()
    half = SIDE_M / 2
    # The pavement at the lot's edge, broken where the crossing street meets ours.
    cross0, cross1 = half + 4.0, half + 14.0
    for p, q in ((a, min(b, cross0)), (max(a, cross1), b)):
        if q > p:
            S.box(m, "pavement", (p, -0.3, 0.0), (q, 0.15, 4.0), uv_scale=0.5, skip=("-y",))
    if a < cross1 and b > cross0:
        S.box(m, "road", (cross0, -0.3, 0.0), (cross1, 0.0, 4.0), uv_scale=0.25, skip=("-y", "-z", "-x", "+x"))
        for i in range(4):
            z = 0.3 + i * 0.9
            S.box(m, "road_paint", (cross0 + 1.0, 0.0, z), (cross1 - 1.0, 0.01, z + 0.45), skip=("-y",))
        for i in range(5):
            z = 5.0 + i * 1.8
            S.box(m, "road_paint", (half + 15.0, 0.0, z), (half + 17.5, 0.01, z + 0.9), skip=("-y",))
    # The street: two lanes and a dashed centre line.
    S.box(m, "road", (a, -0.3, 4.0), (b, 0.0, 14.0), uv_scale=0.25, skip=("-y", "-z", "+z"))
    x = a + 1.0
    while x < b - 2.0:
        S.box(m, "road_paint", (x, 0.0, 8.9), (x + 2.0, 0.01, 9.1), skip=("-y",))
        x += 5.0
    # The far pavement and the building plots behind it.
    S.box(m, "pavement", (a, -0.3, 14.0), (b, 0.15, 18.0), uv_scale=0.5, skip=("-y",))
    S.box(m, "far_ground", (a, -0.3, 18.0), (b, 0.12, CORNER_M), skip=("-y",))
    return m


CITY_WALLS = ("brick", "plaster_cream", "plaster_blue", "plaster_rose", "plaster_grey", "plaster_green")


def city_block(seed):
    def build(a, b):
        m = S.new()
        half = SIDE_M / 2
        # Trees and lamp posts on the pavement at the lot's edge, lamps leaning over the street.
        x = a + 4.0
        i = int(a)
        while x < b - 2.0:
            if not (half + 3.0 < x < half + 15.0):
                if i % 2 == 0:
                    _tree(m, x, 2.2, 0.15, 0.9 + 0.2 * _rand(i, seed))
                else:
                    _lamp_post(m, x, 3.4, 0.15, arm=1.6)
            x += 7.0
            i += 1
        # A kerb line along the lot's edge.
        if a < half:
            S.box(m, "kerb_edge", (a, 0.0, 0.0), (b, 0.18, 0.25), skip=("-y",))
        # The street front: a row of houses and shops of mixed widths and heights.
        x = a + 0.6
        k = int(a * 3) + 100
        while x < b - 4.0:
            w = min(8.0 + 6.0 * _rand(k, seed), b - 0.6 - x)
            h = 9.0 + 15.0 * _rand(k, seed + 1)
            depth = 10.0 + 4.0 * _rand(k, seed + 2)
            _building(m, x, x + w, 19.0, 19.0 + depth, h, CITY_WALLS[int(_rand(k, seed + 3) * 6) % 6], k * 31 + seed)
            x += w + 0.6
            k += 1
        # Towers behind: the skyline seen over the roofs.
        x = a + 3.0 + 4.0 * _rand(k, seed + 6)
        while x < b - 8.0:
            w = min(10.0 + 6.0 * _rand(k, seed), b - 1.0 - x)
            h = 26.0 + 24.0 * _rand(k, seed + 4)
            S.box(m, "plaster_grey" if k % 2 else "tower_glass", (x, 0.0, 35.0), (x + w, h, 35.0 + w), skip=("-y",))
            for fy in range(4, int(h) - 2, 4):
                m.face("window", [(x + 0.6, fy, 34.94), (x + 0.6, fy + 2.2, 34.94), (x + w - 0.6, fy + 2.2, 34.94),
                                  (x + w - 0.6, fy, 34.94)])
            S.box(m, "roof_dark", (x - 0.3, h, 34.7), (x + w + 0.3, h + 0.5, 35.3 + w), skip=("-y",))
            x += w + 4.0 + 6.0 * _rand(k, seed + 5)
            k += 1
        return m

    return build


def _container(m, x, y, z, mat, along_x=True, ribs=True):
    """A 6 x 2.4 x 2.6 m container; near ones ribbed (far ones read without, for a fraction of the vertices)."""
    lx, lz = (3.0, 1.2) if along_x else (1.2, 3.0)
    S.box(m, mat, (x - lx, y, z - lz), (x + lx, y + 2.55, z + lz), skip=("-y",))
    if ribs:
        # Only on the side the lot sees.
        for i in range(5):
            rx = x - 2.4 + i * 1.2
            S.box(m, mat, (rx - 0.12, y + 0.15, z - lz - 0.05), (rx + 0.12, y + 2.4, z - lz), skip=("-y", "+y", "+z"))
    S.box(m, "trim", (x - lx - 0.02, y + 2.45, z - lz - 0.02), (x + lx + 0.02, y + 2.6, z + lz + 0.02), skip=("-y",))


BOXES = ("box_red", "box_blue", "box_green", "box_orange", "box_white", "box_teal")


def _stack(m, x, z, levels, seed, ribs=True, y=0.0):
    for lv in range(levels):
        _container(m, x, y + lv * 2.6, z, BOXES[int(_rand(lv * 13 + int(x * 7) + int(z * 3), seed) * 6) % 6],
                   True, ribs)


def _crane(m, x, z_land, z_sea, colour):
    """A ship-to-shore crane: legs on the quay, the boom reaching out over the water."""
    for zz in (z_land, z_sea):
        for xx in (x - 5.0, x + 5.0):
            S.box(m, colour, (xx - 0.4, 0, zz - 0.4), (xx + 0.4, 24, zz + 0.4), skip=("-y",))
        S.box(m, colour, (x - 5.4, 22, zz - 0.5), (x + 5.4, 24, zz + 0.5))
    for xx in (x - 5.0, x + 5.0):
        S.box(m, colour, (xx - 0.35, 10, z_land), (xx + 0.35, 10.8, z_sea))
        S.box(m, colour, (xx - 0.35, 22, z_land - 4), (xx + 0.35, 24, z_sea + 26))
    # The counterweight behind, still on the quay's side of the lot's edge.
    S.box(m, colour, (x - 5.4, 24, z_land - 4), (x + 5.4, 25.5, z_land - 2))
    S.box(m, "white", (x - 1.5, 19.5, z_sea - 1.0), (x + 1.5, 22, z_sea + 2.0))
    S.box(m, "window", (x - 1.3, 20.2, z_sea + 2.0), (x + 1.3, 21.6, z_sea + 2.05), skip=("-y", "+y", "-x", "+x"))
    S.box(m, "steel", (x - 0.05, 12, z_sea + 14), (x + 0.05, 22, z_sea + 14.1))
    S.box(m, "trim", (x - 1.4, 11.4, z_sea + 12.8), (x + 1.4, 12.0, z_sea + 15.4))


QUAY_EDGE = 16.0   # the quay side's edge, m out from the lot
YARD_EDGE = CORNER_M  # the yard side's edge


def harbour_ground(edge):
    def build(a, b):
        m = S.new()
        # The apron; its sides are the quay wall down to the water.
        S.box(m, "apron", (a, -0.95, 0.0), (b, 0.0, edge), uv_scale=0.25, skip=("-y",))
        # A yellow line along the quay edge and painted lanes on the apron.
        S.box(m, "quay_edge", (a, 0.0, edge - 0.6), (b, 0.01, edge - 0.35), skip=("-y",))
        for z in (4.0, edge - 4.0) if edge > 20 else (4.0,):
            x = a + 1.0
            while x < b - 2.0:
                S.box(m, "road_paint", (x, 0.0, z - 0.1), (x + 3.0, 0.01, z + 0.1), skip=("-y",))
                x += 6.0
        return m

    return build


def harbour_quay(seed):
    """The quay side: cranes along the edge, containers waiting, a ship alongside."""
    def build(a, b):
        m = S.new()
        x = a + 3.0
        while x < b:
            S.cylinder_y(m, "trim", (x, 0, QUAY_EDGE - 1.0), 0.25, 0.0, 0.6, 8, radius_top=0.2)
            x += 8.0
        for cx, colour in ((-14.0, "crane_blue"), (14.0, "yellow"), (50.0, "crane_blue")):
            if a <= cx < b:
                _crane(m, cx, 6.0, QUAY_EDGE - 2.0, colour)
        # Containers waiting on the apron between the cranes.
        for i, cx in enumerate((-26.0, -1.0, 23.0, 34.0, 62.0)):
            if a <= cx - 3.0 and cx + 9.4 <= b + 3.0:
                for j in range(2):
                    _stack(m, cx + j * 6.4, 9.5, 1 + int(_rand(i * 2 + j, seed) * 3), seed + i, True)
        if a < 0 < b:
            # A container ship alongside: hull, deck load, bridge.
            hz0, hz1 = QUAY_EDGE + 3.0, QUAY_EDGE + 17.0
            x0, x1 = -22.0, 26.0
            S.prism_x(m, "hull_dark", [(hz0, -2.0), (hz1, -2.0), (hz1, 4.0), (hz0, 4.0)], x0, x1)
            S.prism_x(m, "hull_red", [(hz0 - 0.02, -1.2), (hz1 + 0.02, -1.2), (hz1 + 0.02, -0.6), (hz0 - 0.02, -0.6)],
                      x0 - 0.1, x1 + 0.1)
            bow = [(x0, hz0), (x0 - 7.0, (hz0 + hz1) / 2), (x0, hz1)]
            m.face("hull_dark", [(p[0], 4.0, p[1]) for p in bow])
            for p, q in ((bow[1], bow[0]), (bow[2], bow[1])):
                m.face("hull_dark", [(p[0], -2.0, p[1]), (p[0], 4.0, p[1]), (q[0], 4.0, q[1]), (q[0], -2.0, q[1])])
            for bay in range(6):
                bx = x0 + 5.0 + bay * 6.6
                for row in (hz0 + 2.5, hz0 + 5.2, hz0 + 7.9, hz0 + 10.6):
                    _stack(m, bx, row, 1 + int(_rand(bay * 5 + int(row), seed + 9) * 3), seed + bay, False, 4.0)
            S.box(m, "white", (x1 - 9.0, 4.0, hz0 + 1.5), (x1, 13.0, hz1 - 1.5), skip=("-y",))
            S.box(m, "window", (x1 - 9.06, 10.5, hz0 + 2.0), (x1 - 9.0, 12.0, hz1 - 2.0),
                  skip=("-y", "+y", "-z", "+z"))
            S.box(m, "hull_red", (x1 - 5.0, 13.0, (hz0 + hz1) / 2 - 1.0), (x1 - 3.0, 16.0, (hz0 + hz1) / 2 + 1.0),
                  skip=("-y",))
        return m

    return build


def harbour_yard(seed):
    """The yard side: rows of stacked containers, warehouses, floodlights."""
    def build(a, b):
        m = S.new()
        half = SIDE_M / 2
        for row, z in enumerate((6.0, 9.0)):
            x = a + 4.0
            k = int(a)
            while x < b - 3.0:
                if not (half - 2.0 < x < half + 10.0):  # the lane to the corner stays open
                    _stack(m, x, z, 1 + int(_rand(k * 3 + row, seed) * 3.99), seed + row * 7 + k, row == 0)
                x += 6.5
                k += 1
        for wx in (-28.0, 2.0, 38.0):
            w0, w1, z0, z1, h = wx, wx + 24.0, 22.0, 38.0, 9.0
            if not (a <= w0 and w1 <= b):
                continue
            S.box(m, "shed_grey", (w0, 0.0, z0), (w1, h, z1), skip=("-y",))
            S.prism_x(m, "shed_roof", [(z0 - 0.4, h), (z1 + 0.4, h), ((z0 + z1) / 2, h + 2.5)], w0 - 0.3, w1 + 0.3)
            for dx in (3.0, 10.0, 17.0):
                S.box(m, "steel", (w0 + dx, 0.0, z0 - 0.06), (w0 + dx + 5.0, 5.5, z0), skip=("-y", "+y", "-x", "+x"))
                for k in range(10):
                    S.box(m, "trim", (w0 + dx, 0.5 * k + 0.3, z0 - 0.09), (w0 + dx + 5.0, 0.5 * k + 0.34, z0 - 0.06),
                          skip=("-y", "+y", "-x", "+x", "+z"))
            S.box(m, "yellow", (w0 - 0.02, 6.4, z0 - 0.04), (w1 + 0.02, 7.0, z0), skip=("-y", "+y", "-x", "+x"))
            S.box(m, "window", (w0 + 1.0, 7.3, z0 - 0.04), (w1 - 1.0, 8.4, z0), skip=("-y", "+y", "-x", "+x"))
        x = a + 8.0
        while x < b:
            _lamp_post(m, x, 15.0, 0.0, arm=-1.2, height=12.0)
            x += 18.0
        return m

    return build


def place_sea(doc):
    m = S.new()
    S.box(m, "sea", (-500, -0.85, -500), (500, -0.75, 500), uv_scale=0.01, skip=("-y", "-x", "+x", "-z", "+z"))
    doc.node("sea", m)


def place_far_ground(doc):
    m = S.new()
    S.box(m, "far_ground", (-500, -0.4, -500), (500, -0.3, 500), skip=("-y", "-x", "+x", "-z", "+z"))
    doc.node("far_ground", m)


def place_city(doc):
    place_materials(doc)
    _chunk(doc, "city_ground", city_ground)
    _chunk(doc, "city_block_a", city_block(21))
    _chunk(doc, "city_block_b", city_block(45))
    place_far_ground(doc)


def place_harbour(doc):
    place_materials(doc)
    _chunk(doc, "quay_ground", harbour_ground(QUAY_EDGE))
    _chunk(doc, "yard_ground", harbour_ground(YARD_EDGE))
    _chunk(doc, "harbour_quay", harbour_quay(5))
    _chunk(doc, "harbour_yard", harbour_yard(17))
    place_sea(doc)


PLACES = [place_city, place_harbour]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    out = sys.argv[1]
    tex_dir = os.path.join(out, "textures")
    os.makedirs(tex_dir, exist_ok=True)
    for name, make in TEXTURES.items():
        size = 64 if name in ("hazard", "grip") else 128
        gltf.write_png(os.path.join(tex_dir, name + ".png"), size, size, make(size))
    w, h, bays = tex_bays()
    gltf.write_png(os.path.join(tex_dir, "bays.png"), w, h, bays)

    def model(folder, name, build):
        d = os.path.join(out, "models", folder)
        os.makedirs(d, exist_ok=True)
        doc = gltf.Document()
        standard_materials(doc, "../../textures/")
        build(doc)
        doc.write(os.path.join(d, name + ".glb"))

    for car in CARS:
        model("cars", car.name, lambda doc, c=car: build_car(doc, c))
    model("cars", "wheel", build_wheel)
    for f in PIECES:
        model("pieces", f.__name__[len("piece_"):], f)
    model("signs", "warning", sign_warning)
    for f in PLACES:
        model("places", f.__name__[len("place_"):], f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
