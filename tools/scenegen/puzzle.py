#!/usr/bin/env python3
"""Writes assets/scenes/Puzzle.json and the puzzle sprites (assets/textures/puzzle/*.png): ten
boards with grey outlined places and their coloured pieces, from two pieces to six, in the
order shapes, animals, numbers, vehicles and round again, each a little harder."""
import json
import math
import os

from startup import rect, stretch, resolve, ROOT
from home import activity_back_button, MIRROR
from numbers import marker, preview_panel, share_gate, camera_controls, photo_button
from objects import png
from shapes import circle, box, poly, star, heart, cover

OUT = os.path.join(ROOT, "assets", "textures", "puzzle")
PIECE_PX = 96
PIECE = 0.1          # piece width in the board's local units
BOARD = (0.4, 0.26)  # board size in the same units
SLOT_Y = -0.13       # the row of loose pieces, below the board


SEG = {"a": (0, 0.8, 0.5, 0.13), "d": (0, -0.8, 0.5, 0.13), "g": (0, 0, 0.5, 0.13),
       "f": (-0.5, 0.4, 0.13, 0.45), "b": (0.5, 0.4, 0.13, 0.45),
       "e": (-0.5, -0.4, 0.13, 0.45), "c": (0.5, -0.4, 0.13, 0.45)}
DIGITS = {"1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc", "5": "afgcd", "6": "afgedc"}


def digit(ch):
    return lambda x, y: min(box(x, y, cx, cy, hw, hh, 0.12) for cx, cy, hw, hh in
                            (SEG[s] for s in DIGITS[ch]))


SHAPES = {
    "circle": lambda x, y: circle(x, y, r=0.9),
    "square": lambda x, y: box(x, y, hw=0.82, hh=0.82, r=0.12),
    "triangle": lambda x, y: poly(x, y, [(0, 0.9), (0.95, -0.75), (-0.95, -0.75)]),
    "star": star,
    "heart": heart,
    "diamond": lambda x, y: poly(x, y, [(0, 0.95), (0.75, 0), (0, -0.95), (-0.75, 0)]),
    "hexagon": lambda x, y: poly(x, y, [(0.9 * math.cos(a), 0.9 * math.sin(a))
                                        for a in (k * math.pi / 3 for k in range(6))]),
    "fish": lambda x, y: min(box(x, y, -0.15, 0, 0.6, 0.42, 0.4),
                             poly(x, y, [(0.35, 0), (0.95, 0.5), (0.95, -0.5)])),
    "cat": lambda x, y: min(circle(x, y, 0, -0.15, 0.72),
                            poly(x, y, [(-0.72, 0.05), (-0.62, 0.9), (-0.15, 0.5)]),
                            poly(x, y, [(0.72, 0.05), (0.62, 0.9), (0.15, 0.5)])),
    "bird": lambda x, y: min(circle(x, y, -0.1, -0.1, 0.6), circle(x, y, 0.4, 0.35, 0.35),
                             poly(x, y, [(0.7, 0.45), (0.98, 0.3), (0.7, 0.22)]),
                             poly(x, y, [(-0.5, 0.0), (-0.98, 0.3), (-0.9, -0.3)])),
    "turtle": lambda x, y: min(box(x, y, -0.1, 0, 0.7, 0.45, 0.45), circle(x, y, 0.75, 0.05, 0.25),
                               box(x, y, -0.5, -0.5, 0.13, 0.2, 0.1), box(x, y, 0.3, -0.5, 0.13, 0.2, 0.1)),
    "car": lambda x, y: min(box(x, y, 0, -0.1, 0.95, 0.32, 0.15), box(x, y, -0.05, 0.35, 0.5, 0.3, 0.15),
                            circle(x, y, -0.5, -0.5, 0.25), circle(x, y, 0.5, -0.5, 0.25)),
    "boat": lambda x, y: min(poly(x, y, [(-0.95, -0.2), (0.95, -0.2), (0.6, -0.75), (-0.6, -0.75)]),
                             poly(x, y, [(0.0, 0.95), (0.0, -0.1), (0.7, -0.1)]),
                             box(x, y, -0.05, 0.4, 0.05, 0.55)),
    "train": lambda x, y: min(box(x, y, 0.1, -0.05, 0.8, 0.35, 0.1), box(x, y, -0.45, 0.45, 0.3, 0.3, 0.08),
                              box(x, y, 0.55, 0.45, 0.1, 0.25), circle(x, y, -0.45, -0.55, 0.22),
                              circle(x, y, 0.1, -0.55, 0.22), circle(x, y, 0.6, -0.55, 0.22)),
    "bus": lambda x, y: min(box(x, y, 0, 0.05, 0.95, 0.5, 0.18), circle(x, y, -0.55, -0.5, 0.22),
                            circle(x, y, 0.55, -0.5, 0.22)),
    "plane": lambda x, y: min(box(x, y, 0, 0, 0.95, 0.16, 0.16), poly(x, y, [(-0.2, 0), (0.25, 0), (-0.25, 0.85)]),
                              poly(x, y, [(-0.2, 0), (0.25, 0), (-0.25, -0.85)]),
                              poly(x, y, [(-0.95, 0), (-0.6, 0), (-0.9, 0.45)])),
}
for _d in DIGITS:
    SHAPES[_d] = digit(_d)

COLOURS = [(230, 57, 70), (247, 147, 30), (255, 200, 10), (55, 179, 107), (58, 111, 216),
           (155, 89, 208), (240, 98, 146), (31, 165, 181)]

# Ten puzzles: 2, 2, 3, 3, 4, 4, 5, 5, 6, 6 pieces.
PUZZLES = [
    ["circle", "square"],
    ["fish", "cat"],
    ["1", "2", "3"],
    ["car", "boat", "train"],
    ["triangle", "star", "heart", "diamond"],
    ["fish", "cat", "bird", "turtle"],
    ["1", "2", "3", "4", "5"],
    ["car", "boat", "train", "bus", "plane"],
    ["circle", "square", "triangle", "star", "heart", "hexagon"],
    ["1", "2", "3", "4", "5", "6"],
]


def sprite_png(file, f, colour, face=None):
    """A coloured silhouette with a white rim, lit from above; face(x, y) < 0 is drawn dark."""
    n = PIECE_PX
    px = 2.0 / n

    def pixel(i, j):
        x, y = (i + 0.5) * px - 1, 1 - (j + 0.5) * px
        d = f(x, y)
        a = cover(d, px)
        if a <= 0:
            return (0, 0, 0, 0)
        if face and face(x, y) < 0:
            return (60, 40, 30, int(255 * a))
        rim = cover(d + 0.09, px)  # 1 inside, 0 on the white rim
        shade = 1.0 + 0.12 * y
        mix = [int(255 + (min(255, int(c * shade)) - 255) * rim) for c in colour]
        return (mix[0], mix[1], mix[2], int(255 * a))
    png(os.path.join(OUT, file), n, n, pixel, alpha=True)


def piece_png(name, colour):
    sprite_png("piece_%s.png" % name, SHAPES[name], colour)


def mascot_png():
    """A smiling star."""
    sprite_png("mascot.png", star, (255, 196, 20),
               lambda x, y: min(circle(x, y, -0.2, 0.12, 0.09), circle(x, y, 0.2, 0.12, 0.09),
                                max(abs(circle(x, y, 0, 0.05, 0.32)) - 0.05, y + 0.05)))


def places(count):
    """Zone centres on the board, in board units, in one or two rows."""
    cols = count if count <= 3 else (count + 1) // 2
    rows = 1 if count <= 3 else 2
    out = []
    for k in range(count):
        row, col = divmod(k, cols)
        in_row = cols if row < rows - 1 else count - cols * (rows - 1)
        x = (col - (in_row - 1) / 2) * PIECE * 1.35
        y = 0.0 if rows == 1 else (0.06 if row == 0 else -0.065)
        out.append((round(x, 4), round(y, 4)))
    return out


def board_png(number, pieces):
    w, h = 360, 240
    ux = BOARD[0] / w
    spots = places(len(pieces))
    half = PIECE / 2

    def pixel(i, j):
        x, y = (i + 0.5) * ux - BOARD[0] / 2, BOARD[1] / 2 - (j + 0.5) * ux
        # The board: a rounded cream panel with a soft border.
        d = box(x, y, 0, 0, BOARD[0] / 2, BOARD[1] / 2, 0.02) / ux
        a = max(0.0, min(1.0, 0.5 - d))
        if a <= 0:
            return (0, 0, 0, 0)
        col = (255, 246, 222) if d < -6 else (240, 170, 60)
        for (cx, cy), name in zip(spots, pieces):
            sx, sy = (x - cx) / half, (y - cy) / half
            if abs(sx) > 1.1 or abs(sy) > 1.1:
                continue
            sd = SHAPES[name](sx, sy) * half / ux  # in pixels
            if sd < -2.5:
                col = (222, 214, 200)
            elif sd < 1.0:
                dash = int((math.atan2(sy, sx) + math.pi) * 9) % 2 == 0
                col = (150, 140, 130) if dash else (200, 190, 176)
        return (col[0], col[1], col[2], int(255 * a))
    png(os.path.join(OUT, "board_%02d.png" % number), w, h, pixel, alpha=True)


# ---------------------------------------------------------------- scene

PIECE_LAYER, ZONE_LAYER, GROUND_LAYER, MASCOT_LAYER = 8, 9, 10, 11


def templates():
    out = []
    seen = set()
    for p, pieces in enumerate(PUZZLES, start=1):
        zones = [{"name": "Target_" + name, "layer": ZONE_LAYER, "position": [x, y, 0],
                  "components": [{"type": "BoxCollider", "isTrigger": True,
                                  "size": [PIECE * 0.45, PIECE * 0.45, 0.04]},
                                 {"type": "TriggerObject"}]}
                 for (x, y), name in zip(places(len(pieces)), pieces)]
        out.append({"name": "Board%02d" % p, "components": [
            {"type": "SpriteRenderer", "sprite": "textures/puzzle/board_%02d.png" % p,
             "size": list(BOARD), "sortingOrder": 0}], "children": zones})
        for name in pieces:
            if name in seen:
                continue
            seen.add(name)
            out.append({"name": name, "layer": PIECE_LAYER, "components": [
                {"type": "SpriteRenderer", "sprite": "textures/puzzle/piece_%s.png" % name,
                 "size": [PIECE, PIECE], "sortingOrder": 1},
                {"type": "BoxCollider", "size": [PIECE * 0.9, PIECE * 0.9, 0.01]}]})
    # The snap effect, a small burst sized like the win effect.
    out.append({"name": "Click", "position": [0, 0, -0.02], "scale": [0.12, 0.12, 0.12], "components": [
        {"type": "ParticleEffect", "playOnAwake": False, "looping": False, "duration": 0.3, "burst": 28,
         "lifetime": 0.7, "speed": 1.4, "size": 3.5, "gravity": 0, "startColor": [1, 1, 0.6, 1],
         "endColor": [1, 0.5, 0.9, 0]}]})
    return out


def puzzle_scene():
    # Two rows of three below the board.
    slots = [{"name": "Slot%d" % (k + 1), "position": [round((k % 3 - 1) * PIECE * 1.3, 4),
                                                         round(SLOT_Y - (k // 3) * PIECE * 1.15, 4), 0]}
             for k in range(6)]
    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "sortingOrder": 10}, stretch()], "children": [
        {"name": "panelButtons", "components": [stretch(), MIRROR], "children": [
            activity_back_button("PuzzleManager"),
            camera_controls(),
            photo_button()]},
        preview_panel(), share_gate()]}
    card = marker(1, 0, "PuzzleManager")
    card["name"] = "puzzle"
    card["components"][0].update({"targetName": "puzzle", "followers": ["PuzzleCard"]})
    card["components"][1].update({
        "trackingFoundEvent": [{"target": "PuzzleManager", "op": "OnTrackingFond"}],
        "trackingLostEvent": [{"target": "PuzzleManager", "op": "OnTrackingLost"}]})
    return {"nodes": [
        {"name": "Templates", "active": False, "children": templates()},
        {"name": "ARCamera", "components": [{"type": "Camera", "farClip": 3000}, {"type": "ArCamera"},
                                            {"type": "CameraFocusController"}],
         "children": [{"name": "BackgroundPlane", "rotation": [-90, 0, 0],
                       "components": [{"type": "VideoBackground"}]}]},
        card,
        {"name": "PuzzleCard"},
        {"name": "_Ground", "active": False, "layer": GROUND_LAYER,
         "components": [{"type": "BoxCollider", "size": [0.9, 0.9, 0.002]}],
         "children": [{"name": "Board", "position": [0, 0.08, 0]},
                      # A light tray behind the loose pieces, so they read on a busy card.
                      {"name": "Tray", "position": [0, round(SLOT_Y - PIECE * 0.575, 4), 0],
                       "components": [{"type": "SpriteRenderer", "color": [1, 1, 1, 0.8],
                                       "size": [PIECE * 4.1, PIECE * 2.5], "sortingOrder": 0}]}] + slots + [
             {"name": "Marker", "components": [{"type": "SpriteRenderer", "color": [1, 1, 1, 0.5],
                                                "size": [0.03, 0.03], "sortingOrder": 3}]},
             # Fireworks sized for the board (the card is far away in world units).
             {"name": "WinEffect", "position": [0, 0.08, -0.05], "scale": [0.15, 0.15, 0.15], "components": [
                 {"type": "ParticleEffect", "playOnAwake": False, "looping": True, "duration": 0.8,
                  "burst": 90, "rate": 40, "lifetime": 1.4, "speed": 1.6, "size": 5.0, "gravity": -0.8,
                  "startColor": [1, 0.8, 0.2, 1], "endColor": [0.4, 0.6, 1, 0]}]},
             # The mascot beside the board: a tap cheers again.
             {"name": "Mascot", "layer": MASCOT_LAYER, "position": [0.23, 0.24, 0], "components": [
                 {"type": "SpriteRenderer", "sprite": "textures/puzzle/mascot.png",
                  "size": [PIECE, PIECE], "sortingOrder": 1},
                 {"type": "BoxCollider", "size": [PIECE, PIECE, 0.01]},
                 {"type": "ButtonHander", "OnClick": [{"target": "PuzzleManager", "op": "Cheer"}]},
                 {"type": "Animation", "keys": [
                     {"time": t, "position": [0.23, 0.24, 0], "scale": [k, k, 1]}
                     for t, k in ((0, 1), (0.6, 1.12), (1.2, 1))]}]}]},
        {"name": "PuzzleManager", "components": [
            {"type": "PuzzleManager",
             "puzzleList": [{"Number": p, "PuzzleBG": "Templates/Board%02d" % p,
                             "parts": ["Templates/" + n for n in pieces]}
                            for p, pieces in enumerate(PUZZLES, start=1)],
             "posPuzzleParts": ["_Ground/" + s["name"] for s in slots], "puzzleParent": "_Ground/Board",
             "_Ground": "_Ground", "ARCamera": "ARCamera", "_Marker": "PuzzleCard",
             "winParticle": {"node": "_Ground/WinEffect", "component": "ParticleEffect"}},
            {"type": "CliclMoveDrop", "whatIsMoveableObject": 1 << PIECE_LAYER, "whatIsGround": 1 << GROUND_LAYER,
             "mousePosMarker": "_Ground/Marker", "particlePrefeb": "Templates/Click"}]},
        {"name": "Capture", "components": [{"type": "ScreenCapture"}]},
        {"name": "Share", "components": [{"type": "ShareHandler", "panelPrivew": "Canvas/panelPrivew",
            "panelButtons": "Canvas/panelButtons", "rawImage": "Canvas/panelPrivew/Picture"}]},
        canvas,
    ]}


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    names = sorted({n for p in PUZZLES for n in p})
    for k, name in enumerate(names):
        piece_png(name, COLOURS[k % len(COLOURS)])
    for p, pieces in enumerate(PUZZLES, start=1):
        board_png(p, pieces)
    mascot_png()
    with open(os.path.join(ROOT, "assets", "scenes", "Puzzle.json"), "w", encoding="utf-8") as f:
        json.dump({"nodes": resolve(puzzle_scene()["nodes"])}, f, ensure_ascii=False, indent=1)
        f.write("\n")
