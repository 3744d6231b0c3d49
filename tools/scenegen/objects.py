#!/usr/bin/env python3
"""Writes the 3-D objects the children count (assets/templates/*.json), the numerals, the
sparkle, star-burst and fireworks effects, and the textures (assets/textures/*.png).

Every object is drawn facing the viewer (-z) with its back on the plane z = 0, upright (+y),
centred on its own origin, about one unit tall: on a card the anchor's frame has y towards the
card's top edge and z into the card, so the objects lie on the printed face like puffy stickers
and look the same on a card as in front of the camera. Each is built from smooth shapes turned
only in its own plane (or by right angles), so that a layout may flatten a copy (a smaller z
scale) without shearing it. Parts named "Static" keep their colour when an object is textured.

A template is: the object (its collider and its life, Lively) with two children, "Model" (the
parts; the life moves it) and "Shadow" (a soft contact shadow on the card behind it).
SIZES gives each kind's width, height and depth at scale 1; the scene generators read it to lay
objects out.
"""
import json
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
TEMPLATES = os.path.join(ROOT, "assets", "templates")
TEXTURES = os.path.join(ROOT, "assets", "textures")

# Per-object textures (balls, balloons, blocks): light, friendly colours, none darker than a
# mid tone once lit.
COLOURS = {
    "red": (250, 104, 100), "orange": (255, 164, 64), "yellow": (255, 214, 60),
    "green": (92, 204, 120), "blue": (84, 152, 242), "purple": (178, 126, 236),
    "pink": (248, 132, 184), "teal": (64, 200, 208), "lime": (176, 222, 80), "white": (248, 248, 244),
}

INK = "#3b3552ff"      # pupils, mouths
WHITE = "#ffffffff"
SHINE = "#ffffffe0"


def png(path, w, h, pixel, alpha=False):
    """pixel(x, y) gives (r, g, b), or (r, g, b, a) with alpha."""
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def textures():
    os.makedirs(TEXTURES, exist_ok=True)
    for name, (r, g, b) in COLOURS.items():
        # Soft diagonal bands a shade lighter, so a textured object reads as textured.
        def px(x, y, r=r, g=g, b=b):
            k = 0.5 + 0.5 * math.cos((x + y) * math.pi / 8)
            return tuple(int(c + (255 - c) * 0.22 * k) for c in (r, g, b))
        png(os.path.join(TEXTURES, name + ".png"), 32, 32, px)

    # A soft round shadow: black, fading out to the edge.
    def shadow(x, y):
        u, v = (x + 0.5) / 32 - 1, (y + 0.5) / 32 - 1
        d = min(1.0, math.sqrt(u * u + v * v))
        a = (1 - d * d) ** 2
        return (0, 0, 0, int(255 * a))
    png(os.path.join(TEXTURES, "shadow.png"), 64, 64, shadow, alpha=True)

    # A soft white five-pointed star for the bursts of stars (tinted by the particles).
    def star(x, y):
        u, v = (x + 0.5) / 32 - 1, 1 - (y + 0.5) / 32
        r, a = math.hypot(u, v), math.atan2(v, u) - math.pi / 2
        k = (math.cos(5 * a) + 1) / 2  # 1 at the points, 0 between them
        edge = 0.42 + 0.5 * k ** 2.5
        alpha = max(0.0, min(1.0, (edge - r) * 12))
        return (255, 255, 255, int(255 * alpha))
    png(os.path.join(TEXTURES, "star.png"), 64, 64, star, alpha=True)


def part(name, shape, pos, scale, colour, rot=0, skinned=True, **extra):
    c = {"type": "SkinnedMeshRenderer" if skinned else "MeshRenderer", "shape": shape, "color": colour}
    c.update(extra)
    node = {"name": name, "position": [round(v, 4) for v in pos], "scale": [round(v, 4) for v in scale],
            "components": [c]}
    if rot:
        node["rotation"] = [0, 0, rot] if not isinstance(rot, (list, tuple)) else list(rot)
    return node


def ell(name, x, y, w, h, d, colour, rot=0, z=None, skinned=True):
    """An ellipsoid w x h x d; by default its back touches the card (z = 0)."""
    return part(name, "sphere", (x, y, -d / 2 if z is None else z), (w, h, d), colour, rot,
                skinned=skinned and name != "Static")


def static(shape, x, y, w, h, d, colour, rot=0, z=None):
    if shape == "sphere":
        return ell("Static", x, y, w, h, d, colour, rot, z, skinned=False)
    return part("Static", shape, (x, y, -d / 2 if z is None else z), (w, h, d), colour, rot, skinned=False)


def eye(x, y, size, z, look=(0.0, 0.0)):
    """A white eye with a dark pupil and a glint, on a surface at depth z."""
    return [static("sphere", x, y, size, size, size * 0.5, WHITE, z=z - size * 0.1),
            static("sphere", x + look[0] * size * 0.25, y + look[1] * size * 0.25, size * 0.55,
                   size * 0.6, size * 0.3, INK, z=z - size * 0.28),
            static("sphere", x + size * 0.1, y + size * 0.14, size * 0.18, size * 0.18, size * 0.08,
                   WHITE, z=z - size * 0.4)]


def smile(x, y, w, z):
    """A small mouth: three dots on a curve, the ends higher."""
    return [static("sphere", x + dx * w, y - (0.12 * w if dx == 0 else 0.0), w * 0.22, w * 0.16,
                   w * 0.1, INK, z=z) for dx in (-0.3, 0.0, 0.3)]


# The content's anchor on a card is scaled by this (tools/scenegen/numbers.py): an anchor unit
# is this many of the card's (a card is 3 x 4 of those).
CARD_SCALE = 1.55
# The numeral's model sits this far up the card from its node (which count mode puts at
# (0, 0.6, 0) in the anchor's units): over the printed numeral (its middle 1.02 card units up)
# and clear of the row of objects. One em of the glyph is NUMERAL_SIZE tall (a digit is about
# 0.73 em), 1.3 card units.
NUMERAL_LIFT = round(1.02 / CARD_SCALE - 0.6, 4)
NUMERAL_SIZE = round(1.3 / CARD_SCALE, 4)

DEFAULT_SWAY = 2.0  # degrees

# Kinds whose outline is square rather than round at the edges.
BOXY = set()

# Width, height, depth of each kind at scale 1 (what a layout needs to know).
SIZES = {}


def extent(parts):
    """Reach (twice the farthest extent from the origin in x and y) and depth of the parts,
    their box's size and its centre in x and y."""
    lo, hi = [1e9, 1e9, 1e9], [-1e9, -1e9, -1e9]
    for p in parts:
        (x, y, z), (w, h, d) = p["position"], p["scale"]
        rot = p.get("rotation", [0, 0, 0])
        if rot[0] % 180 == 90:  # a right angle about x: y and z change places
            h, d = d, h
        a = math.radians(rot[2])
        c, sn = abs(math.cos(a)), abs(math.sin(a))
        if p["components"][0]["shape"] == "box":
            hw, hh = c * w / 2 + sn * h / 2, sn * w / 2 + c * h / 2
        else:
            hw = math.hypot(c * w / 2, sn * h / 2)
            hh = math.hypot(sn * w / 2, c * h / 2)
        for k, (v, e) in enumerate(((x, hw), (y, hh), (z, d / 2))):
            lo[k], hi[k] = min(lo[k], v - e), max(hi[k], v + e)
    # Rows are laid out by the objects' origins: what counts is the reach either side of it.
    reach = [2 * max(-lo[k], hi[k]) for k in range(2)] + [hi[2] - lo[2]]
    return reach, (hi[0] - lo[0], hi[1] - lo[1]), ((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2)


def obj(name, parts, swing=0.0, life=None, model_extra=None, boxy=False):
    """An object from its parts; swing (degrees) is how far it sways or wobbles either way,
    which its width must leave room for."""
    (w, h, d), (bw, bh), (cx, cy) = extent(parts)
    sway = max(swing, (life or {}).get("sway", DEFAULT_SWAY))
    w += h * math.sin(math.radians(sway))
    size = (round(w, 3), round(h, 3), round(d, 3))
    SIZES[name] = size
    if boxy:
        BOXY.add(name)
    model = {"name": "Model", "children": parts}
    if model_extra:
        model = {"name": "Model", "children": [dict(model_extra, children=parts)]}
    # The shadow lies on the card behind the object, a little down and to the right: the key
    # light comes from the upper left.
    shadow = part("Shadow", "quad", (cx + bw * 0.05, cy - bh * 0.05, -0.004), (bw * 1.08, bh * 1.02, 1), "#1e1a30ff",
                  skinned=False, mainTexture="textures/shadow.png", transparent=True, lit=False)
    shadow["components"][0]["color"] = [0.12, 0.1, 0.2, 0.42]
    lively = {"type": "Lively", "sway": DEFAULT_SWAY}
    lively.update(life or {})
    return {"name": name, "components": [{"type": "BoxCollider", "center": [0, 0, -d / 2], "size": [w, h, d]},
                                         lively],
            "children": [model, shadow]}


def objects():
    out = {}
    red, leaf, stem = "#f86a64ff", "#5ccc78ff", "#a87850ff"
    out["Apple"] = obj("Apple", [
        ell("Body", 0, -0.12, 0.68, 0.74, 0.5, red),
        ell("Body", -0.13, 0.08, 0.38, 0.42, 0.44, red),
        ell("Body", 0.13, 0.08, 0.38, 0.42, 0.44, red),
        static("cylinder", 0.0, 0.36, 0.05, 0.2, 0.05, stem, rot=-8, z=-0.2),
        static("sphere", 0.13, 0.43, 0.26, 0.12, 0.08, leaf, rot=32, z=-0.22),
        static("sphere", -0.17, 0.04, 0.1, 0.17, 0.04, SHINE, rot=20, z=-0.47)])
    out["Ball"] = obj("Ball", [
        ell("Body", 0, 0, 0.9, 0.9, 0.6, "#5498f2ff"),
        static("sphere", -0.2, 0.2, 0.18, 0.14, 0.05, SHINE, rot=35, z=-0.57)])
    # A puffy five-armed star with a face, its side arms a little shorter: a star that stands
    # a little taller than it is wide, so that five fit a card's row and stand tall enough.
    star = [ell("Body", 0, -0.03, 0.46, 0.46, 0.36, "#ffd63cff")]
    for k in range(5):
        a = math.radians(90 + 72 * k)
        r, length = (0.2, 0.44) if k in (1, 4) else (0.25, 0.6)
        star.append(ell("Body", r * math.cos(a), -0.03 + r * math.sin(a), 0.25, length, 0.28,
                        "#ffd63cff", rot=72 * k))
    star += eye(-0.08, 0.02, 0.1, -0.34) + eye(0.08, 0.02, 0.1, -0.34) + smile(0, -0.06, 0.18, -0.35)
    out["Star"] = obj("Star", star)
    duck, beak = "#ffd84aff", "#ff9c3cff"
    out["Duck"] = obj("Duck", [
        ell("Body", 0.06, -0.2, 0.84, 0.56, 0.46, duck),
        ell("Body", 0.4, -0.04, 0.22, 0.16, 0.3, duck, rot=35),
        ell("Body", -0.16, 0.2, 0.5, 0.5, 0.44, duck),
        ell("Wing", 0.1, -0.18, 0.42, 0.28, 0.1, "#f8c232ff", rot=-12, z=-0.44),
        static("sphere", -0.42, 0.14, 0.22, 0.12, 0.2, beak, rot=-8, z=-0.26)] + eye(-0.23, 0.28, 0.16, -0.42))
    car, glass, tyre, hub = "#f86a64ff", "#cfeaffff", "#5a5a6eff", "#e8e8f0ff"
    # A chunky toy car: a round cabin on a short body, big wheels.
    out["Car"] = obj("Car", [
        ell("Body", 0, -0.1, 0.8, 0.42, 0.44, car),
        ell("Top", 0, 0.17, 0.54, 0.6, 0.4, car),
        static("sphere", -0.11, 0.22, 0.18, 0.25, 0.04, glass, z=-0.38),
        static("sphere", 0.11, 0.22, 0.18, 0.25, 0.04, glass, z=-0.38),
        static("sphere", -0.36, -0.06, 0.08, 0.09, 0.05, "#fff2a0ff", z=-0.36),
        static("cylinder", -0.22, -0.31, 0.3, 0.12, 0.3, tyre, rot=[90, 0, 0], z=-0.44),
        static("cylinder", 0.22, -0.31, 0.3, 0.12, 0.3, tyre, rot=[90, 0, 0], z=-0.44),
        static("cylinder", -0.22, -0.31, 0.14, 0.04, 0.14, hub, rot=[90, 0, 0], z=-0.51),
        static("cylinder", 0.22, -0.31, 0.14, 0.04, 0.14, hub, rot=[90, 0, 0], z=-0.51)])

    # The balloon floats on its own (Float); the activities may stop it.
    float_keys = {"name": "Float", "components": [{"type": "Animation", "keys": [
        {"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 0.04, 0]},
        {"time": 2, "position": [0, 0, 0]}]}]}
    out["Baloon"] = obj("Baloon", [
        ell("Body", 0, 0.14, 0.56, 0.76, 0.46, "#f884b8ff"),
        part("Body", "cone", (0, -0.26, -0.23), (0.12, 0.08, 0.12), "#f884b8ff", rot=180),
        static("cylinder", 0.0, -0.53, 0.025, 0.48, 0.025, "#8a8aa8ff", rot=5, z=-0.25),
        static("sphere", -0.13, 0.3, 0.1, 0.18, 0.04, SHINE, rot=25, z=-0.45)],
        life={"bob": 0, "sway": 0, "turn": 0}, model_extra=float_keys)
    fish, fin = "#ffa440ff", "#ff8a3cff"
    # A round little fish.
    out["Fish"] = obj("Fish", [
        ell("Body", -0.04, 0, 0.6, 0.6, 0.38, fish),
        ell("Tail", 0.26, 0.1, 0.24, 0.18, 0.14, fin, rot=35),
        ell("Tail", 0.26, -0.1, 0.24, 0.18, 0.14, fin, rot=-35),
        ell("Fin", -0.04, 0.3, 0.24, 0.14, 0.1, fin, rot=-12),
        static("sphere", 0.08, -0.02, 0.07, 0.32, 0.04, "#ffc880ff", z=-0.37)] + eye(-0.17, 0.08, 0.15, -0.34))
    petal, centre = "#f884b8ff", "#ffd63cff"
    flower = [static("cylinder", 0, -0.28, 0.05, 0.66, 0.05, leaf),
              static("sphere", 0.08, -0.34, 0.18, 0.08, 0.06, leaf, rot=32),
              static("sphere", -0.08, -0.46, 0.18, 0.08, 0.06, leaf, rot=-32)]
    for k in range(6):
        a = math.radians(90 + 60 * k)
        flower.append(ell("Petals", 0.15 * math.cos(a), 0.32 + 0.15 * math.sin(a), 0.2, 0.2, 0.14, petal))
    flower.append(static("sphere", 0, 0.32, 0.19, 0.19, 0.18, centre))
    flower += eye(-0.04, 0.34, 0.055, -0.18) + eye(0.04, 0.34, 0.055, -0.18)
    out["Flower"] = obj("Flower", flower)
    out["Block"] = obj("Block", boxy=True, parts=[
        part("Body", "box", (0, 0, -0.25), (0.82, 0.82, 0.5), "#5ccc78ff"),
        static("sphere", 0, 0, 0.4, 0.4, 0.06, "#fff6d8ff", z=-0.5)])
    wing_up, wing_low, body = "#b27eecff", "#f884b8ff", "#5a4a7aff"
    butterfly = [ell("Static", 0, -0.02, 0.12, 0.66, 0.16, body, skinned=False)]
    for side in (-1, 1):
        butterfly += [
            ell("WingUp", side * 0.15, 0.2, 0.24, 0.58, 0.1, wing_up, rot=side * -10),
            ell("WingLow", side * 0.12, -0.25, 0.18, 0.34, 0.1, wing_low, rot=side * 16),
            static("sphere", side * 0.17, 0.28, 0.08, 0.11, 0.03, "#ffffffff", z=-0.11),
            static("cylinder", side * 0.04, 0.42, 0.02, 0.2, 0.02, body, rot=side * -16, z=-0.08),
            static("sphere", side * 0.07, 0.52, 0.06, 0.06, 0.06, body)]
    butterfly += eye(-0.03, 0.24, 0.05, -0.16) + eye(0.03, 0.24, 0.05, -0.16)
    out["Butterfly"] = obj("Butterfly", butterfly)
    # The pencil wobbles on its own (Wobble); the quiz plays it, the sums stop it.
    wobble = {"name": "Wobble", "components": [{"type": "Animation", "keys": [
        {"time": 0, "rotation": [0, 0, -4]}, {"time": 0.5, "rotation": [0, 0, 4]},
        {"time": 1, "rotation": [0, 0, -4]}]}]}
    out["Pencil"] = obj("Pencil", [
        part("Body", "cylinder", (0, 0.04, -0.11), (0.22, 0.7, 0.22), "#ffd63cff"),
        static("cone", 0, -0.4, 0.22, 0.2, 0.22, "#f4caa0ff", rot=180, z=-0.11),
        static("cone", 0, -0.48, 0.08, 0.07, 0.08, "#5a5a6eff", rot=180, z=-0.11),
        static("cylinder", 0, 0.43, 0.23, 0.08, 0.23, "#c8c8d8ff", z=-0.115),
        static("cylinder", 0, 0.52, 0.22, 0.1, 0.22, "#f884b8ff", z=-0.11)],
        swing=4, life={"bob": 0, "sway": 0, "turn": 0}, model_extra=wobble)

    colours = ["#f86a64ff", "#ffa440ff", "#5ccc78ff", "#5498f2ff", "#b27eecff",
               "#40c8d0ff", "#f884b8ff", "#ff8a3cff", "#48b868ff", "#8a80f0ff"]
    for n in range(1, 11):
        text = str(n)
        # The glyph is centred on its model and 0.14 em deep; its back on the card.
        body = part("Body", "numeral", (0, 0, -0.07), (1, 1, 1), colours[n - 1], text=text, depth=0.14,
                    skinned=False)
        width = 0.66 * len(text)
        shadow = part("Shadow", "quad", (0.06 * NUMERAL_SIZE, NUMERAL_LIFT - 0.06 * NUMERAL_SIZE, -0.005),
                      (width * NUMERAL_SIZE, 0.9 * NUMERAL_SIZE, 1), "#000000ff", skinned=False,
                      mainTexture="textures/shadow.png", transparent=True, lit=False)
        shadow["components"][0]["color"] = [0.12, 0.1, 0.2, 0.35]
        model = {"name": "Model", "position": [0, NUMERAL_LIFT, 0],
                 "scale": [NUMERAL_SIZE] * 3, "children": [body]}
        out["Numeral%d" % n] = {"name": "Numeral%d" % n, "components": [
            {"type": "Lively", "bob": 0.02, "sway": 2, "turn": 6, "period": 3.4}],
            "children": [model, shadow]}
    # The effects' sizes and fall are in world units: on a card (its anchor scaled 10, the card
    # 30 units wide) they are ten times what they would be in front of the camera; speeds follow
    # the anchor's scale.
    out["Sparkle"] = {"name": "Sparkle", "components": [
        {"type": "ParticleEffect", "burst": 24, "lifetime": 0.8, "speed": 0.35, "size": 0.7,
         "gravity": -2.0, "startColor": [1, 0.95, 0.4, 1], "endColor": [1, 0.5, 0.9, 0],
         "texture": "textures/star.png"},
        {"type": "DestroyParticles"}]}
    # A right answer: a burst of gold and pink stars over the card, gone after two seconds.
    out["StarBurst"] = {"name": "StarBurst", "components": [
        {"type": "ParticleEffect", "burst": 60, "lifetime": 1.3, "speed": 1.4, "size": 3.0,
         "gravity": -12.0, "startColor": [1, 0.88, 0.25, 1], "endColor": [1, 0.45, 0.8, 0],
         "texture": "textures/star.png"},
        {"type": "DestroyParticles"}]}
    out["Fireworks"] = {"name": "Fireworks", "components": [
        {"type": "ParticleEffect", "playOnAwake": False, "looping": True, "duration": 0.8, "burst": 80,
         "rate": 30, "lifetime": 1.5, "speed": 1.6, "size": 0.12, "gravity": -0.8,
         "startColor": [1, 0.8, 0.2, 1], "endColor": [0.4, 0.6, 1, 0]}]}
    return out


if __name__ == "__main__":
    textures()
    for name, t in objects().items():
        with open(os.path.join(TEMPLATES, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(t, f, ensure_ascii=False, indent=1)
            f.write("\n")
