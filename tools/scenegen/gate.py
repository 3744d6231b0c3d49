#!/usr/bin/env python3
"""The grown-up gate, for the scenes that hold a grown-up's decision (sharing a photo, opening the
printable cards, quitting, a download): its panel over the whole screen and the dot its ring is
made of (assets/textures/gate/dot.png, written when run)."""
import math
import os

from startup import rect, stretch, image, label, ROOT

GATE = "Canvas/GrownUpGate"
PANEL = GATE + "/Panel"
CARD = PANEL + "/Card"
DOT = "textures/gate/dot.png"
DOTS = 24
RING_RADIUS = 100
DOT_SIZE = 16
HOLD_SIZE = 170  # room for one word of the longest languages' caption, inside the ring
HOLD_Y = -38  # from the card's centre
# The card stands above the subtitle band (the bottom 125 units), on a phone's short canvas too.
CARD_SIZE = (820, 500)
CARD_Y = 55
# Dark enough for white captions (4.5:1 and more).
HOLD_COLOR = "#1e7a45ff"
CANCEL_COLOR = "#5a6275ff"


def ask(action):
    """What a gated button does: ask the gate for its action."""
    return [{"target": GATE, "op": "Ask", "arg": action}]


def gate(actions):
    """The gate node for one scene. actions: (action, instruction key, the event it runs)."""
    dots = []
    for i in range(DOTS):
        a = 2 * math.pi * i / DOTS  # clockwise from the top
        pos = (round(RING_RADIUS * math.sin(a), 2), round(HOLD_Y + RING_RADIUS * math.cos(a), 2))
        dots.append({"name": "Dot%02d" % i,
                     "components": [rect(pos=pos, size=(DOT_SIZE, DOT_SIZE)),
                                    dict(image("#c9cfdbff", DOT), raycastTarget=False)]})
    hold = {"name": "btnHold",
            "components": [rect(pos=(0, HOLD_Y), size=(HOLD_SIZE, HOLD_SIZE)), image(HOLD_COLOR, DOT),
                           {"type": "Button"}],
            "children": [label("Caption", "gate_button", stretch(10), 22, "#ffffffff", bold=True)]}
    cancel = {"name": "btnCancel",
              "components": [rect((0.5, 0), pivot=(0.5, 0), pos=(0, 18), size=(240, 72)), image(CANCEL_COLOR),
                             {"type": "Button", "onClick": [{"target": GATE, "op": "Close"}]}],
              "children": [label("Caption", "btn_cancel", stretch(), 28, "#ffffffff", bold=True)]}
    panel = {"name": "Panel", "active": False,
             # The screen beneath, dimmed almost to dark, takes every touch that misses the card.
             "components": [stretch(), image("#1a1a2ee8")],
             "children": [
                 {"name": "Card", "components": [rect(pos=(0, CARD_Y), size=CARD_SIZE), image("#fffaf0ff")],
                  "children": [
                     label("Title", "gate_title", rect((0.5, 1), pivot=(0.5, 1), pos=(0, -16), size=(780, 56)), 40,
                           "#2b2b4aff", bold=True),
                     label("Text", actions[0][1], rect((0.5, 1), pivot=(0.5, 1), pos=(0, -76), size=(760, 84)), 26,
                           "#2b2b4aff", static=False),
                     {"name": "Ring", "components": [rect(size=(0, 0))], "children": dots},
                     hold,
                     cancel]}]}
    return {"name": "GrownUpGate",
            "components": [stretch(),
                           {"type": "GrownUpGate", "panel": PANEL,
                            "holdButton": {"node": CARD + "/btnHold", "component": "Button"},
                            "ring": CARD + "/Ring", "instruction": CARD + "/Text",
                            "gated": [{"action": a, "textKey": key, "onPassed": event}
                                      for a, key, event in actions]}],
            "children": [panel]}


def dot_png():
    """A white disc with a soft edge, tinted by the image's colour."""
    from objects import png
    size = 64
    c = (size - 1) / 2

    def px(x, y):
        d = math.hypot(x - c, y - c)
        a = max(0.0, min(1.0, c - d + 0.5))
        return (255, 255, 255, int(round(a * 255)))
    path = os.path.join(ROOT, "assets", DOT)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    png(path, size, size, px, alpha=True)


if __name__ == "__main__":
    dot_png()
