#!/usr/bin/env python3
"""Writes assets/scenes/Numbers.json: the AR camera, both editions' marker sets, the ten card
anchors, count mode, the quiz (from assets/narration/quiz.json), the win effect, and the
question, back, camera-direction and screenshot buttons. Also the templates each card and each
question shows its objects through (assets/templates/CountN.json, QuizN.json): the object kind
at the size its layout gives.

Layout: a card is 3 x 4 anchor units (its anchor is scaled 10 on a card 30 units wide). The
anchor's frame lies in the card's face: x to the right, y towards the top edge, z into the card
(the "Face" node under each card turns it so), just as the camera's frame when the card faces
it. Count mode puts the numeral's node at (0, 0.6, 0), whose model stands over the printed
numeral, and the objects at (x, 0, 0): one row across the card's middle, filling its width with
space between them. Crowded rows are flattened (less deep) so that, seen at a slant along the
row, one object does not hide the next."""
import json
import math
import os

import palette
from startup import rect, stretch, text, image, label, resolve, ROOT, ABOVE_SUBTITLES
from home import small_button, activity_back_button, MIRROR
import objects
from gate import gate, ask

TEMPLATES = os.path.join(ROOT, "assets", "templates")
TEMPLATE = {"apple": "Apple", "ball": "Ball", "star": "Star", "duck": "Duck", "car": "Car",
            "balloon": "Baloon", "fish": "Fish", "flower": "Flower", "block": "Block",
            "butterfly": "Butterfly", "pencil": "Pencil"}
# Card n counts these; the printed deck (tools/deck) pictures the same kinds.
# Crowded cards count narrow, tall kinds, so that each stands tall enough across its row.
COUNTED = ["Car", "Fish", "Duck", "Ball", "Star", "Apple", "Butterfly", "Flower", "Baloon", "Pencil"]
TEXTURES = ["red", "orange", "yellow", "green", "blue", "purple", "pink", "teal", "lime", "white"]
# Cards whose objects each get their own colour (the printed cards show the same colours, and
# objects that differ from one another are easier for the tracker to tell apart too).
COLOURED = {
    4: ["blue", "purple", "pink", "teal"],
    6: ["red", "lime", "yellow", "red", "green", "orange"],
    7: ["purple", "blue", "pink", "orange", "teal", "green", "red"],
    8: ["pink", "purple", "orange", "red", "yellow", "blue", "teal", "white"],
    9: ["white", "red", "orange", "yellow", "green", "blue", "purple", "pink", "teal"],
}

# Lengths below are in card units: a card is 3 x 4 of them. The Face node under each card is
# scaled CARD_SCALE, so the anchor's units (the content's) are CARD_SCALE card units: content
# laid out to fit in front of the camera (2.5 in front of it, where the view is about
# 2.9 x 1.6 of the anchor's units once the camera picture is cut to 16:9) lands on the answer
# card that much larger.
CARD_SCALE = objects.CARD_SCALE
ROW_WIDTH = 2.88   # of the card's 3
ROW_HEIGHT = 1.0   # the band across the middle; the numeral stands above it
# The flattest view of the card: tilted 55 degrees, and less still at the far end of a row
# seen from close by.
SLANT = math.radians(30)


def variant(name, kind, scale):
    """A template showing another at its own scale (a copy keeps the kind's name)."""
    t = {"name": kind, "instance": kind, "scale": [round(v, 4) for v in scale]}
    with open(os.path.join(TEMPLATES, name + ".json"), "w", encoding="utf-8") as f:
        json.dump(t, f, indent=1)
        f.write("\n")
    return {"template": name}


def spacing(extent, depth, boxy=False):
    """The least distance between neighbours' centres, `extent` wide along the line between
    them, so that they stay apart at the slant. Taking each as a half ellipsoid on the card,
    its outline reaches sqrt((extent/2 sin)^2 + (depth/2 cos)^2) either side of its centre
    (a box reaches the sum of the two)."""
    sn, cs = math.sin(SLANT), math.cos(SLANT)
    a, b = extent * sn / 2, depth * cs / 2
    reach = a + b if boxy else math.hypot(a, b)
    return max(extent + 0.07, (2 * reach + 0.05) / sn)


def flattened(extent, pitch, depth, boxy=False):
    """As deep as it may be at this pitch (at least 0.02)."""
    sn, cs = math.sin(SLANT), math.cos(SLANT)
    half = (pitch * sn - 0.05) / 2 - 0.0
    a = extent * sn / 2
    if boxy:
        room = (half - a) * 2 / cs
    else:
        room = 2 * math.sqrt(max(half * half - a * a, 0)) / cs
    return max(0.02, min(depth, room))


def row_layout(kind, count, width, height):
    """Pitch and scale (x, y, z) for `count` objects of a kind spread over a row `width` wide:
    as large as the pitch leaves room for, deep ones flattened so that, seen along the row at
    the slant, neighbours stay apart."""
    if not objects.SIZES:
        objects.objects()
    w0, h0, d0 = objects.SIZES[kind]
    pitch = width / count
    s = height / h0
    boxy = kind in objects.BOXY
    while count > 1 and spacing(s * w0, 0.02, boxy) > pitch:
        s *= 0.995
    depth = flattened(s * w0, pitch, s * d0, boxy) if count > 1 else s * d0
    return pitch, (s, s, depth / d0)


def marker(edition, n, controller="WN_Manager"):
    name = "target%d_%02d" % (edition, n)
    return {"name": name, "components": [
        {"type": "ImageTarget", "targetName": name, "number": n, "cardWidth": 30,
         "followers": ["Cards/Card%d" % n]},
        {"type": "CustomTrackableEventHandler", "number": n,
         "trackingFoundEvent": [{"target": controller, "op": "OnTrackingFound"}],
         "trackingLostEvent": [{"target": controller, "op": "OnTrackingLost"}]}]}


def entry(n):
    kind = COUNTED[n - 1]
    pitch, scale = row_layout(kind, n, ROW_WIDTH, ROW_HEIGHT)
    # In the anchor's units.
    pitch /= CARD_SCALE
    scale = tuple(v / CARD_SCALE for v in scale)
    return {"Index": str(n), "_parent": "Cards/Card%d/Face/Anchor" % n,
            "objNumber": {"template": "Numeral%d" % n}, "pivote": round(-pitch * (n - 1) / 2, 4) + 0.0,
            "gap": round(pitch, 4), "prfbObject": variant("Count%d" % n, kind, scale),
            "objTextures": ["textures/%s.png" % c for c in COLOURED.get(n, [])]}


# In front of the camera (the anchor's units): the question's anchor hangs 2.5 in front of it,
# 0.2 below the middle of a view about 2.9 x 1.6 there; the buttons stand in columns at the
# sides and the subtitles along the bottom, so the rows keep to the middle. On the card (card
# units) they keep to its face.
VIEW_X = 0.9
VIEW_Y = (-0.45, 0.95)
CARD_HALF = (1.47, 1.85)


def remaining(rows, pitch, ys, removed):
    """Where the objects are once `removed` have been taken away (first, last, first...)."""
    placed = [(pitch * (k - (n - 1) / 2), ys[r]) for r, n in enumerate(rows) for k in range(n)]
    for j in range(removed):
        placed.pop(0 if j % 2 == 0 else -1)
    return placed


def rows_layout(kind, rows, removed=0):
    """xGap, yPos and scale (the anchor's units) for the rows of a question or an exercise: as
    large as they can be while they fit the middle of the camera's view and, once any are taken
    away, the answer card, and stand apart there at the slant."""
    if not objects.SIZES:
        objects.objects()
    w0, h0, d0 = objects.SIZES[kind]
    boxy = kind in objects.BOXY
    k = CARD_SCALE
    s = 1.2 / h0
    while True:
        w, h = s * w0, s * h0
        # Spacing on the card, where the objects are k times larger.
        pitch = spacing(w * k, 0.02, boxy) / k
        depth = flattened(w * k, pitch * k, min(s * d0, h / 3) * k, boxy) / k
        step = spacing(h * k, depth * k, boxy) / k * 1.05
        top = step * (len(rows) - 1) + h
        centre = min((VIEW_Y[0] + VIEW_Y[1]) / 2, VIEW_Y[1] - top / 2)
        ys = [round(centre + step * (len(rows) - 1) / 2 - step * r, 4) for r in range(len(rows))]
        width = pitch * (max(rows) - 1) + w
        in_view = width / 2 <= VIEW_X and centre - top / 2 >= VIEW_Y[0]
        left = remaining(rows, pitch, ys, removed)
        on_card = all(abs(x * k) + w * k / 2 <= CARD_HALF[0] and abs(y * k) + h * k / 2 <= CARD_HALF[1]
                      for x, y in left)
        if (in_view and on_card) or s < 0.05:
            return round(pitch, 4), ys, (s, s, depth / d0)
        s *= 0.99


def quiz():
    with open(os.path.join(ROOT, "assets", "narration", "quiz.json"), encoding="utf-8") as f:
        questions = json.load(f)["questions"]
    out = []
    for q in questions:
        rows = q["rows"]
        kind = TEMPLATE[q["object"]]
        textured = q["object"] in ("ball", "block")
        pitch, ys, scale = rows_layout(kind, rows)
        out.append({"Index": q["id"], "prfbObject": variant("Quiz" + q["id"], kind, scale),
                    "objTextures": ["textures/red.png"] if textured else [],
                    "answer": q["answer"],
                    "objType": [{"xGap": round(pitch, 4), "yPos": ys[r],
                                 "objTextures": (["textures/%s.png" % TEXTURES[(r * 3 + i) % 10]
                                                  for i in range(c)] if textured else [""] * c)}
                                for r, c in enumerate(rows)]})
    return out


def preview_panel():
    """The screenshot preview with save, share and close, over a dimmed screen that takes the
    touches meant for what lies under it; the Share node does the work."""
    return {"name": "panelPrivew", "active": False,
            "components": [stretch(), image("#1a1a2ecc"), {"type": "PanelAnimator"}, MIRROR],
            "children": [
                {"name": "Frame", "components": [rect(pos=(0, 20), size=(840, 520)), image(palette.CREAM)]},
                {"name": "Picture", "components": [rect(pos=(0, 60), size=(640, 360)), {"type": "RawImage"}]},
                small_button("btnSave", rect(pos=(-270, -185), size=(260, 80)), palette.GREEN, "btn_save",
                             [{"target": "Share", "op": "BtnSave"}], 24, icon="save"),
                small_button("btnShare", rect(pos=(0, -185), size=(260, 80)), palette.BLUE, "btn_share",
                             ask("share"), 24, icon="share"),
                small_button("btnClose", rect(pos=(270, -185), size=(260, 80)), palette.GREY, "btn_back",
                             [{"target": "Canvas/panelPrivew", "op": "Close"}], 24, icon="arrow_left")]}


CAMERA_BUTTON = (210, 58)  # small: the group keeps clear of the content in the middle


def camera_controls(controller=None):
    """The camera's controls, for grown-ups, in one small group in the top corner: front and
    back (with the scene's controller) and the camera restart."""
    buttons = []
    if controller:
        buttons += [("btnFront", "btn_front", [{"target": controller, "op": "ChangeDir", "arg": True}], "camera_front"),
                    ("btnBackCam", "btn_back_camera", [{"target": controller, "op": "ChangeDir", "arg": False}],
                     "camera_back")]
    buttons.append(("btnSwitchCamera", "btn_switch_camera", [{"target": "Share", "op": "BtnSwitchCamera"}],
                    "camera_restart"))
    w, h = CAMERA_BUTTON
    gap, pad = 4, 6
    return {"name": "CameraControls",
            "components": [rect((1, 1), pivot=(1, 1), pos=(-16, -16),
                                size=(w + 2 * pad, len(buttons) * (h + gap) - gap + 2 * pad)),
                           image(palette.PLATE)],
            "children": [small_button(name, rect((0.5, 1), pivot=(0.5, 1), pos=(0, -pad - k * (h + gap)), size=(w, h)),
                                      palette.TEAL, key, click, 18, icon=icon)
                         for k, (name, key, click, icon) in enumerate(buttons)]}


def photo_button():
    return small_button("btnScreenShot", rect((0, 0), pivot=(0, 0), pos=(24, ABOVE_SUBTITLES), size=(220, 84)),
                        palette.PURPLE, "btn_photo", [{"target": "Share", "op": "BtnScreenShot"}], 30, icon="camera")


def cards_with_anchors():
    """Cards/CardN follow the markers; Face turns the card's frame into its face's (y towards
    the top edge, z into the card) and scales it by CARD_SCALE, and Anchor is the content's
    anchor on it."""
    return {"name": "Cards", "children": [
        {"name": "Card%d" % n, "children": [{"name": "Face", "rotation": [90, 0, 0],
                                             "scale": [CARD_SCALE] * 3, "children": [
            {"name": "Anchor", "scale": [10, 10, 10]}]}]} for n in range(1, 11)]}


def share_gate():
    """Sharing a photo waits behind the grown-up gate; the Share node does the work."""
    return gate([("share", "gate_share", [{"target": "Share", "op": "BtnShare"}])])


# The buttons keep to the sides and corners, leaving the middle to the content.
def numbers():
    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "sortingOrder": 10}, stretch()], "children": [
        {"name": "panelButtons", "components": [stretch(), MIRROR], "children": [
            activity_back_button("WN_Manager"),
            small_button("btnQuestion", rect((1, 0), pivot=(1, 0), pos=(-24, ABOVE_SUBTITLES), size=(270, 100)),
                         palette.ORANGE, "btn_question", [{"target": "WN_Manager", "op": "BtnQuestion"}], 32,
                         icon="question"),
            camera_controls("WN_Manager"),
            photo_button()]},
        preview_panel(),
        share_gate(),
    ]}

    cards = cards_with_anchors()
    return {"nodes": [
        {"name": "ARCamera", "components": [{"type": "Camera", "farClip": 3000}, {"type": "ArCamera"},
                                            {"type": "CameraFocusController"}],
         "children": [{"name": "BackgroundPlane", "rotation": [-90, 0, 0], "components": [{"type": "VideoBackground"}]},
                      {"name": "QuizAnchor", "position": [0, -0.2, 2.5]},
                      {"name": "WinEffect", "position": [0, 0, 2.5], "instance": "Fireworks"}]},
        {"name": "Markers", "components": [{"type": "MakerSelect", "Target1": "Markers/Target1",
                                            "Target2": "Markers/Target2"}],
         "children": [{"name": "Target1", "children": [marker(1, n) for n in range(1, 11)]},
                      {"name": "Target2", "children": [marker(2, n) for n in range(1, 11)]}]},
        cards,
        {"name": "CountModeHandler", "components": [{"type": "CountModeHandler",
            "_objCount": [entry(n) for n in range(1, 11)], "prfbParticle": {"template": "Sparkle"},
            "_ARCamera": "ARCamera"}]},
        {"name": "QuizModeHandler", "components": [{"type": "QuizModeHandler", "_QuizList": quiz(),
            "_perent": "ARCamera/QuizAnchor", "ARCamera": "ARCamera",
            "_WinParticles": {"node": "ARCamera/WinEffect", "component": "ParticleEffect"},
            "_StarBurst": {"template": "StarBurst"}}]},
        {"name": "WN_Manager", "components": [{"type": "WN_Manager", "_ARCamera": "ARCamera",
            "btnQuestion": {"node": "Canvas/panelButtons/btnQuestion", "component": "Button"}}]},
        {"name": "Capture", "components": [{"type": "ScreenCapture"}]},
        {"name": "Share", "components": [{"type": "ShareHandler", "panelPrivew": "Canvas/panelPrivew",
            "panelButtons": "Canvas/panelButtons", "rawImage": "Canvas/panelPrivew/Picture"}]},
        canvas,
    ]}


if __name__ == "__main__":
    with open(os.path.join(ROOT, "assets", "scenes", "Numbers.json"), "w", encoding="utf-8") as f:
        json.dump({"nodes": resolve(numbers()["nodes"])}, f, ensure_ascii=False, indent=1)
        f.write("\n")
