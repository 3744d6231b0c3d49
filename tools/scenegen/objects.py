#!/usr/bin/env python3
"""Writes the 3-D objects the children count (assets/templates/*.json), the numerals, the
sparkle and fireworks effects, and small colour textures (assets/textures/*.png). Objects are
built from simple shapes; parts named "Static" keep their colour when an object is textured."""
import json
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
TEMPLATES = os.path.join(ROOT, "assets", "templates")
TEXTURES = os.path.join(ROOT, "assets", "textures")

COLOURS = {
    "red": (230, 57, 70), "orange": (247, 147, 30), "yellow": (255, 214, 10),
    "green": (55, 179, 107), "blue": (58, 111, 216), "purple": (155, 89, 208),
    "pink": (240, 98, 146), "teal": (31, 165, 181), "brown": (160, 106, 66), "white": (245, 245, 245),
}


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
        # A soft stripe pattern so a textured object reads as textured, not just tinted.
        def px(x, y, r=r, g=g, b=b):
            k = 1.0 if ((x + y) // 8) % 2 == 0 else 0.82
            return (int(r * k), int(g * k), int(b * k))
        png(os.path.join(TEXTURES, name + ".png"), 32, 32, px)


def part(name, shape, pos, scale, colour, rot=(0, 0, 0), skinned=True, **extra):
    c = {"type": "SkinnedMeshRenderer" if skinned else "MeshRenderer", "shape": shape, "color": colour}
    c.update(extra)
    return {"name": name, "position": list(pos), "rotation": list(rot), "scale": list(scale),
            "components": [c]}


def obj(name, parts, collider=(0.22, 0.22, 0.22), extra=None):
    # Authored at 0.2 across; shown 1.35 times that, so ten still fit on a card.
    comps = [{"type": "BoxCollider", "size": list(collider)}]
    return {"name": name, "scale": [1.35, 1.35, 1.35], "components": comps + (extra or []),
            "children": parts}


def objects():
    s = 0.2
    out = {
        "Apple": obj("Apple", [
            part("Body", "sphere", (0, 0.1, 0), (s, s * 0.95, s), "#e63946ff"),
            part("Static", "cylinder", (0, 0.21, 0), (0.02, 0.06, 0.02), "#6b4226ff", skinned=False),
            part("Static", "sphere", (0.035, 0.22, 0), (0.06, 0.025, 0.04), "#37b36bff", skinned=False)]),
        "Ball": obj("Ball", [part("Body", "sphere", (0, 0.1, 0), (s, s, s), "#3a6fd8ff")]),
        "Star": obj("Star", [part("Body", "numeral", (0, 0.02, 0), (0.34, 0.34, 0.34), "#ffd60aff",
                                  text="★", depth=0.3)]),
        "Duck": obj("Duck", [
            part("Body", "sphere", (0, 0.07, 0), (0.2, 0.14, 0.16), "#ffd60aff"),
            part("Head", "sphere", (-0.06, 0.17, 0), (0.1, 0.1, 0.1), "#ffd60aff"),
            part("Static", "cone", (-0.13, 0.17, 0), (0.05, 0.06, 0.05), "#f7931eff", rot=(0, 0, 90), skinned=False),
            part("Static", "sphere", (-0.08, 0.19, -0.045), (0.02, 0.02, 0.02), "#2b2b4aff", skinned=False)]),
        "Car": obj("Car", [
            part("Body", "box", (0, 0.06, 0), (0.24, 0.07, 0.12), "#e63946ff"),
            part("Top", "box", (0.01, 0.12, 0), (0.13, 0.06, 0.11), "#e63946ff"),
            part("Static", "cylinder", (-0.07, 0.025, -0.065), (0.05, 0.02, 0.05), "#2b2b4aff", rot=(90, 0, 0), skinned=False),
            part("Static", "cylinder", (0.07, 0.025, -0.065), (0.05, 0.02, 0.05), "#2b2b4aff", rot=(90, 0, 0), skinned=False),
            part("Static", "cylinder", (-0.07, 0.025, 0.065), (0.05, 0.02, 0.05), "#2b2b4aff", rot=(90, 0, 0), skinned=False),
            part("Static", "cylinder", (0.07, 0.025, 0.065), (0.05, 0.02, 0.05), "#2b2b4aff", rot=(90, 0, 0), skinned=False)],
            collider=(0.26, 0.16, 0.14)),
        "Baloon": obj("Baloon", [
            {"name": "Float", "components": [{"type": "Animation", "keys": [
                {"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 0.04, 0]},
                {"time": 2, "position": [0, 0, 0]}]}],
             "children": [part("Body", "sphere", (0, 0.22, 0), (0.17, 0.21, 0.17), "#f06292ff"),
                          part("Static", "cylinder", (0, 0.06, 0), (0.006, 0.14, 0.006), "#8a93a8ff", skinned=False)]}],
            collider=(0.18, 0.34, 0.18)),
        "Fish": obj("Fish", [
            part("Body", "sphere", (0, 0.1, 0), (0.22, 0.12, 0.07), "#f7931eff"),
            part("Tail", "cone", (0.14, 0.1, 0), (0.09, 0.09, 0.03), "#f7931eff", rot=(0, 0, 90)),
            part("Static", "sphere", (-0.07, 0.12, -0.035), (0.02, 0.02, 0.02), "#2b2b4aff", skinned=False)]),
        "Flower": obj("Flower", [
            part("Static", "cylinder", (0, 0.08, 0), (0.015, 0.16, 0.015), "#37b36bff", skinned=False),
            part("Petals", "cylinder", (0, 0.17, 0), (0.16, 0.03, 0.16), "#f06292ff", rot=(90, 0, 0)),
            part("Static", "sphere", (0, 0.17, -0.02), (0.05, 0.05, 0.05), "#ffd60aff", skinned=False)],
            collider=(0.18, 0.26, 0.1)),
        "Block": obj("Block", [part("Body", "box", (0, 0.09, 0), (0.18, 0.18, 0.18), "#37b36bff")]),
        "Butterfly": obj("Butterfly", [
            part("Static", "cylinder", (0, 0.1, 0), (0.025, 0.14, 0.025), "#2b2b4aff", skinned=False),
            part("WingLeft", "sphere", (-0.07, 0.12, 0), (0.12, 0.14, 0.02), "#9b59d0ff", rot=(0, 0, 20)),
            part("WingRight", "sphere", (0.07, 0.12, 0), (0.12, 0.14, 0.02), "#9b59d0ff", rot=(0, 0, -20))],
            collider=(0.26, 0.2, 0.08)),
        "Pencil": obj("Pencil", [
            {"name": "Wobble", "components": [{"type": "Animation", "keys": [
                {"time": 0, "rotation": [0, 0, -8]}, {"time": 0.5, "rotation": [0, 0, 8]},
                {"time": 1, "rotation": [0, 0, -8]}]}],
             "children": [part("Body", "cylinder", (0, 0.12, 0), (0.05, 0.2, 0.05), "#ffd60aff"),
                          part("Static", "cone", (0, 0.245, 0), (0.05, 0.05, 0.05), "#f2c9a0ff", skinned=False)]}],
            collider=(0.07, 0.3, 0.07)),
    }
    colours = ["#e0457bff", "#f39a1eff", "#37b36bff", "#3a6fd8ff", "#9b59d0ff",
               "#1fa5b5ff", "#e63946ff", "#f7931eff", "#2b9348ff", "#5a4fcfff"]
    for n in range(1, 11):
        out["Numeral%d" % n] = {"name": "Numeral%d" % n, "scale": [1.6, 1.6, 1.6], "children": [
            part("Body", "numeral", (0, 0, 0), (1, 1, 1), colours[n - 1], text=str(n), depth=0.3, skinned=False)]}
    out["Sparkle"] = {"name": "Sparkle", "components": [
        {"type": "ParticleEffect", "burst": 24, "lifetime": 0.8, "speed": 0.35, "size": 0.05,
         "gravity": -0.2, "startColor": [1, 0.95, 0.4, 1], "endColor": [1, 0.5, 0.9, 0]},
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
