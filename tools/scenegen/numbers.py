#!/usr/bin/env python3
"""Writes assets/scenes/Numbers.json: the AR camera, both editions' marker sets, the ten card
anchors, count mode, the quiz (from assets/narration/quiz.json), the win effect, and the
question, back, camera-direction and screenshot buttons."""
import json
import os

from startup import rect, stretch, text, image, label, ROOT
from home import small_button, activity_back_button

TEMPLATE = {"apple": "Apple", "ball": "Ball", "star": "Star", "duck": "Duck", "car": "Car",
            "balloon": "Baloon", "fish": "Fish", "flower": "Flower", "block": "Block",
            "butterfly": "Butterfly", "pencil": "Pencil"}
# Card n counts these (a different friend on every card).
COUNTED = ["Apple", "Ball", "Star", "Duck", "Car", "Baloon", "Fish", "Flower", "Block", "Butterfly"]
TEXTURES = ["red", "orange", "yellow", "green", "blue", "purple", "pink", "teal", "brown", "white"]


def marker(edition, n, controller="WN_Manager"):
    name = "target%d_%02d" % (edition, n)
    return {"name": name, "components": [
        {"type": "ImageTarget", "targetName": name, "number": n, "cardWidth": 30,
         "followers": ["Cards/Card%d" % n]},
        {"type": "CustomTrackableEventHandler", "number": n,
         "trackingFoundEvent": [{"target": controller, "op": "OnTrackingFound"}],
         "trackingLostEvent": [{"target": controller, "op": "OnTrackingLost"}]}]}


def entry(n):
    gap = 0.29
    return {"Index": str(n), "_parent": "Cards/Card%d/Anchor" % n,
            "objNumber": {"template": "Numeral%d" % n}, "pivote": -gap * (n - 1) / 2, "gap": gap,
            "prfbObject": {"template": COUNTED[n - 1]},
            "objTextures": ["textures/%s.png" % TEXTURES[(n + i) % 10] for i in range(n)] if n in (2, 8, 9) else []}


def quiz():
    with open(os.path.join(ROOT, "assets", "narration", "quiz.json"), encoding="utf-8") as f:
        questions = json.load(f)["questions"]
    out = []
    for q in questions:
        rows = q["rows"]
        textured = q["object"] in ("ball", "block")
        out.append({"Index": q["id"], "prfbObject": {"template": TEMPLATE[q["object"]]},
                    "objTextures": ["textures/red.png"] if textured else [],
                    "answer": q["answer"],
                    "objType": [{"xGap": 0.3, "yPos": 0.22 * (len(rows) - 1) / 2 - 0.3 * r,
                                 "objTextures": (["textures/%s.png" % TEXTURES[(r * 3 + i) % 10]
                                                  for i in range(c)] if textured else [""] * c)}
                                for r, c in enumerate(rows)]})
    return out


def preview_panel():
    """The screenshot preview with save, share and close; the Share node does the work."""
    return {"name": "panelPrivew", "active": False,
            "components": [rect(size=(760, 520)), image("#fffaf0ff"), {"type": "PanelAnimator"}],
            "children": [
                {"name": "Picture", "components": [rect(pos=(0, 40), size=(640, 360)), {"type": "RawImage"}]},
                small_button("btnSave", rect(pos=(-220, -205), size=(200, 80)), "#37b36bff", "btn_save",
                             [{"target": "Share", "op": "BtnSave"}], 30),
                small_button("btnShare", rect(pos=(0, -205), size=(200, 80)), "#3a6fd8ff", "btn_share",
                             [{"target": "Share", "op": "BtnShare"}], 30),
                small_button("btnClose", rect(pos=(220, -205), size=(200, 80)), "#8a93a8ff", "btn_back",
                             [{"target": "Canvas/panelPrivew", "op": "Close"}], 30)]}


def numbers():
    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "sortingOrder": 10}, stretch()], "children": [
        {"name": "panelButtons", "components": [stretch()], "children": [
            activity_back_button("WN_Manager"),
            small_button("btnQuestion", rect((1, 0), pivot=(1, 0), pos=(-24, 24), size=(240, 100)), "#f39a1eff",
                         "btn_question", [{"target": "WN_Manager", "op": "BtnQuestion"}], 36),
            small_button("btnFront", rect((1, 1), pivot=(1, 1), pos=(-24, -24), size=(200, 80)), "#1fa5b5ff",
                         "btn_front", [{"target": "WN_Manager", "op": "ChangeDir", "arg": True}], 28),
            small_button("btnBackCam", rect((1, 1), pivot=(1, 1), pos=(-24, -114), size=(200, 80)), "#1fa5b5ff",
                         "btn_back_camera", [{"target": "WN_Manager", "op": "ChangeDir", "arg": False}], 28),
            small_button("btnScreenShot", rect((0, 0), pivot=(0, 0), pos=(24, 24), size=(200, 80)), "#9b59d0ff",
                         "btn_photo", [{"target": "Share", "op": "BtnScreenShot"}], 30),
            small_button("btnSwitchCamera", rect((0, 0), pivot=(0, 0), pos=(240, 24), size=(200, 80)), "#9b59d0ff",
                         "btn_switch_camera", [{"target": "Share", "op": "BtnSwitchCamera"}], 26)]},
        preview_panel(),
    ]}

    cards = {"name": "Cards", "children": [
        {"name": "Card%d" % n, "children": [{"name": "Anchor", "scale": [10, 10, 10]}]} for n in range(1, 11)]}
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
            "_WinParticles": {"node": "ARCamera/WinEffect", "component": "ParticleEffect"}}]},
        {"name": "WN_Manager", "components": [{"type": "WN_Manager", "_ARCamera": "ARCamera",
            "btnQuestion": {"node": "Canvas/panelButtons/btnQuestion", "component": "Button"}}]},
        {"name": "Capture", "components": [{"type": "ScreenCapture"}]},
        {"name": "Share", "components": [{"type": "ShareHandler", "panelPrivew": "Canvas/panelPrivew",
            "panelButtons": "Canvas/panelButtons", "rawImage": "Canvas/panelPrivew/Picture"}]},
        canvas,
    ]}


if __name__ == "__main__":
    with open(os.path.join(ROOT, "assets", "scenes", "Numbers.json"), "w", encoding="utf-8") as f:
        json.dump(numbers(), f, ensure_ascii=False, indent=1)
        f.write("\n")
