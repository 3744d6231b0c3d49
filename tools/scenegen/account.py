#!/usr/bin/env python3
"""Writes assets/scenes/Account.json: the arithmetic exercises (from
assets/narration/exercises.json) with the AR camera, both marker sets, the card anchors, the
win effect and the Start, Next, Previous, Back and camera-direction buttons."""
import json
import os

import palette
from startup import rect, stretch, image, resolve, ROOT
from home import small_button, activity_back_button, MIRROR
from numbers import marker, preview_panel, share_gate, cards_with_anchors, rows_layout, variant, camera_controls, photo_button, TEMPLATE

CTL = "AccountManager"


def exercises():
    with open(os.path.join(ROOT, "assets", "narration", "exercises.json"), encoding="utf-8") as f:
        items = json.load(f)["exercises"]
    out = []
    for e in items:
        rows = e["rows"]
        kind = TEMPLATE[rows[0][0]]
        pitch, ys, scale = rows_layout(kind, [count for _, count in rows], e["removed"])
        out.append({
            "Index": e["id"], "answer": e["answer"], "isJoin": e["isJoin"], "typeIndex": 0,
            "objToRemove": list(range(e["removed"])),
            "prfbObject": [variant("Sums%s%s" % (e["id"], TEMPLATE[k]), TEMPLATE[k], scale) for k, _ in rows],
            "objType": [{"xGap": round(pitch, 4), "yPos": ys[r],
                         "objTextures": [""] * count} for r, (kind, count) in enumerate(rows)]})
    return out


def account():
    buttons = {"name": "panelButtons", "components": [stretch(), MIRROR], "children": [
        activity_back_button(CTL),
        small_button("btnStart", rect(pos=(0, -40), size=(340, 110)), palette.GREEN, "btn_start",
                     [{"target": CTL, "op": "CreateObjects"}], 34, icon="play"),
        # At the sides, half way up: clear of the subtitles and of the objects in the middle.
        small_button("btnPrev", rect((0, 0.5), pivot=(0, 0.5), pos=(24, 0), size=(280, 90)),
                     palette.BLUE, "btn_previous", [{"target": CTL, "op": "BtnPrev"}], 24, icon="arrow_left"),
        small_button("btnNext", rect((1, 0.5), pivot=(1, 0.5), pos=(-24, 0), size=(280, 90)),
                     palette.BLUE, "btn_next", [{"target": CTL, "op": "BtnNext"}], 24, icon="arrow_right"),
        camera_controls(CTL),
        photo_button()]}
    preview = preview_panel()
    p = "Canvas/panelButtons/"
    return {"nodes": [
        {"name": "ARCamera", "components": [{"type": "Camera", "farClip": 3000}, {"type": "ArCamera"},
                                            {"type": "CameraFocusController"}],
         "children": [{"name": "BackgroundPlane", "rotation": [-90, 0, 0], "components": [{"type": "VideoBackground"}]},
                      {"name": "Content", "position": [0, -0.2, 2.5]},
                      {"name": "WinEffect", "position": [0, 0, 2.5], "instance": "Fireworks"}]},
        {"name": "Markers", "components": [{"type": "MakerSelect", "Target1": "Markers/Target1",
                                            "Target2": "Markers/Target2"}],
         "children": [{"name": "Target1", "children": [marker(1, n, CTL) for n in range(1, 11)]},
                      {"name": "Target2", "children": [marker(2, n, CTL) for n in range(1, 11)]}]},
        cards_with_anchors(),
        {"name": CTL, "components": [{"type": "AccountManager",
            "_NumberPerent": ["Cards/Card%d/Face/Anchor" % n for n in range(1, 11)],
            "_QuizList": exercises(), "_perent": "ARCamera/Content", "ARCamera": "ARCamera",
            "_WinParticles": {"node": "ARCamera/WinEffect", "component": "ParticleEffect"},
            "_StarBurst": {"template": "StarBurst"},
            "btnStart": p + "btnStart", "btnNext": p + "btnNext", "btnPrev": p + "btnPrev",
            "_ARCamera": "ARCamera"}]},
        {"name": "Capture", "components": [{"type": "ScreenCapture"}]},
        {"name": "Share", "components": [{"type": "ShareHandler", "panelPrivew": "Canvas/panelPrivew",
            "panelButtons": "Canvas/panelButtons", "rawImage": "Canvas/panelPrivew/Picture"}]},
        {"name": "Canvas", "components": [{"type": "Canvas", "sortingOrder": 10}, stretch()],
         "children": [buttons, preview, share_gate()]},
    ]}


if __name__ == "__main__":
    with open(os.path.join(ROOT, "assets", "scenes", "Account.json"), "w", encoding="utf-8") as f:
        json.dump({"nodes": resolve(account()["nodes"])}, f, ensure_ascii=False, indent=1)
        f.write("\n")
