#!/usr/bin/env python3
"""Writes the button icons, assets/textures/icons/NAME.png: white pictures on transparent ground
(the image's colour tints them), drawn here from simple shapes so a child who cannot read yet
knows each button by its picture."""
import math
import os

from objects import png
from shapes import arc, box, circle, cover, poly, segment

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
OUT = os.path.join(ROOT, "assets", "textures", "icons")
SIZE = 128


def path(name):
    return "textures/icons/%s.png" % name


def cut(a, b):
    """a with b taken out."""
    return max(a, -b)


def arrow_right(x, y):
    return min(segment(x, y, -0.7, 0, 0.55, 0, 0.14),
               segment(x, y, 0.7, 0, 0.15, 0.52, 0.14), segment(x, y, 0.7, 0, 0.15, -0.52, 0.14))


def play(x, y):
    return poly(x, y, [(-0.5, 0.7), (0.72, 0), (-0.5, -0.7)]) - 0.06


def retry(x, y):
    ring = arc(x, y, 0.6, 0.13, math.radians(110), math.radians(20))
    head = poly(x, y, [(0.2, 0.46), (0.84, 0.62), (0.7, -0.02)])
    return min(ring, head)


def gear(x, y):
    a = math.atan2(y, x)
    k = 2 * math.pi / 8
    t = (a + k / 2) % k - k / 2  # angle from the nearest tooth
    r = math.hypot(x, y)
    tooth = box(r * math.cos(t), r * math.sin(t), 0.68, 0, 0.2, 0.16, 0.05)
    return cut(min(circle(x, y, r=0.58), tooth), circle(x, y, r=0.24))


def printer(x, y):
    body = box(x, y, 0, 0, 0.85, 0.36, 0.12)
    paper_in = box(x, y, 0, 0.5, 0.5, 0.22, 0.04)
    paper_out = box(x, y, 0, -0.52, 0.52, 0.32, 0.04)
    slot = box(x, y, 0, -0.18, 0.62, 0.06)
    return min(cut(min(body, paper_in), slot), cut(paper_out, box(x, y, 0, -0.52, 0.36, 0.05)))


def door(x, y):
    frame = abs(box(x, y, -0.28, 0, 0.5, 0.82, 0.06)) - 0.1
    frame = cut(frame, box(x, y, 0.2, 0.02, 0.12, 0.3))  # the way out, where the arrow goes
    out = min(segment(x, y, -0.2, 0, 0.62, 0, 0.12), segment(x, y, 0.82, 0, 0.46, 0.36, 0.12),
              segment(x, y, 0.82, 0, 0.46, -0.36, 0.12))
    return min(frame, out)


def question(x, y):
    hook = arc(x, y, 0.38, 0.14, math.radians(-60), math.radians(180), 0, 0.38)
    stem = segment(x, y, 0.19, 0.05, 0, -0.2, 0.14)
    return min(hook, stem, circle(x, y, 0, -0.68, 0.16))


def camera_body(x, y):
    body = min(box(x, y, 0, -0.1, 0.88, 0.56, 0.16), box(x, y, -0.22, 0.5, 0.3, 0.16, 0.06))
    return cut(body, circle(x, y, 0, -0.1, 0.38))


def camera(x, y):
    return min(camera_body(x, y), circle(x, y, 0, -0.1, 0.24))


def camera_front(x, y):
    """A camera whose lens holds a face: the camera that looks at you."""
    face = cut(circle(x, y, 0, -0.1, 0.3),
               min(circle(x, y, -0.11, -0.02, 0.06), circle(x, y, 0.11, -0.02, 0.06),
                   cut(circle(x, y, 0, -0.14, 0.17), box(x, y, 0, -0.04, 0.2, 0.1))))
    return min(camera_body(x, y), face)


def camera_back(x, y):
    """A camera whose lens holds a hill and the sun: the camera that looks at the world."""
    lens = max(circle(x, y, 0, -0.1, 0.3),
               min(poly(x, y, [(-0.32, -0.32), (-0.05, 0.0), (0.32, -0.32)]),
                   circle(x, y, 0.14, 0.04, 0.08)))
    return min(camera_body(x, y), lens)


def camera_restart(x, y):
    """A small camera inside the turning arrow."""
    s = 2.2
    small = min(box(x * s, y * s, 0, -0.05, 0.7, 0.45, 0.12), box(x * s, y * s, -0.2, 0.45, 0.25, 0.12)) / s
    small = cut(small, circle(x, y, 0, -0.02, 0.11))
    return min(retry(x, y), small)


def save(x, y):
    down = min(segment(x, y, 0, 0.8, 0, -0.3, 0.13), segment(x, y, 0, -0.36, -0.4, 0.06, 0.13),
               segment(x, y, 0, -0.36, 0.4, 0.06, 0.13))
    tray = min(segment(x, y, -0.78, -0.3, -0.78, -0.78, 0.12), segment(x, y, -0.78, -0.78, 0.78, -0.78, 0.12),
               segment(x, y, 0.78, -0.78, 0.78, -0.3, 0.12))
    return min(down, tray)


def share(x, y):
    dots = min(circle(x, y, 0.52, 0.55, 0.24), circle(x, y, -0.52, 0, 0.24), circle(x, y, 0.52, -0.55, 0.24))
    lines = min(segment(x, y, -0.52, 0, 0.52, 0.55, 0.09), segment(x, y, -0.52, 0, 0.52, -0.55, 0.09))
    return min(dots, lines)


def tick(x, y):
    return min(segment(x, y, -0.62, 0.02, -0.2, -0.45, 0.16), segment(x, y, -0.2, -0.45, 0.66, 0.52, 0.16))


def cross(x, y):
    return min(segment(x, y, -0.55, 0.55, 0.55, -0.55, 0.16), segment(x, y, -0.55, -0.55, 0.55, 0.55, 0.16))


def disc(x, y):
    return circle(x, y, r=0.94)


ICONS = {
    "disc": disc,
    "arrow_right": arrow_right,
    "arrow_left": lambda x, y: arrow_right(-x, y),
    "play": play,
    "retry": retry,
    "gear": gear,
    "printer": printer,
    "door": door,
    "question": question,
    "camera": camera,
    "camera_front": camera_front,
    "camera_back": camera_back,
    "camera_restart": camera_restart,
    "save": save,
    "share": share,
    "tick": tick,
    "cross": cross,
}

# What reads in a direction points the other way for right-to-left readers.
MIRRORED = {"arrow_right": "arrow_left", "arrow_left": "arrow_right"}


def icon_png(name, f):
    px = 2.0 / SIZE

    def pixel(i, j):
        a = cover(f((i + 0.5) * px - 1, 1 - (j + 0.5) * px), px)
        return (255, 255, 255, int(round(255 * a)))
    png(os.path.join(OUT, name + ".png"), SIZE, SIZE, pixel, alpha=True)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, f in ICONS.items():
        icon_png(name, f)
