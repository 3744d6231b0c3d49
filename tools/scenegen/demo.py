#!/usr/bin/env python3
"""Writes assets/scenes/Demo.json: every UI control, a few 3-D objects, a particle effect,
and Hebrew and Arabic labels (one wrapped over two lines). `zivrel --scene Demo` shows it."""
import json
import os

from startup import rect, stretch, text, image, ROOT


def shaped(name, value, r, size=30, color="#2b2b4aff"):
    return {"name": name, "components": [r, text("", size, color, "MiddleRight"),
                                         {"type": "ArabicText", "text": value}]}


def demo():
    ctl = "DemoControls"
    canvas = {"name": "Canvas", "components": [{"type": "Canvas"}, stretch()], "children": [
        {"name": "Title", "components": [rect((0.5, 1), pivot=(0.5, 1), pos=(0, -20), size=(900, 70)),
                                         text("Zivrel demo", 48, "#e0457bff", "MiddleCenter", True)]},
        {"name": "btnToggle", "components": [rect((0, 1), pivot=(0, 1), pos=(40, -120), size=(300, 80)),
                                             image("#37b36bff"),
                                             {"type": "Button", "onClick": [{"target": ctl, "op": "Toggle"}]}],
         "children": [{"name": "Caption", "components": [stretch(), text("Tap me", 34, "#ffffffff", "MiddleCenter", True)]}]},
        {"name": "Status", "components": [rect((0, 1), pivot=(0, 1), pos=(40, -210), size=(300, 50)),
                                          text("Not tapped yet", 28)]},
        {"name": "Slider", "components": [rect((0, 1), pivot=(0, 1), pos=(40, -280), size=(300, 40)),
                                          image("#dde3f0ff"),
                                          {"type": "Slider", "minValue": 0, "maxValue": 1, "value": 0.5,
                                           "onValueChanged": [{"target": ctl, "op": "OnSlide"}]}]},
        {"name": "Bar", "components": [rect((0, 1), pivot=(0, 1), pos=(40, -340), size=(300, 30)),
                                       image("#f39a1eff")]},
        {"name": "Dropdown", "components": [rect((0, 1), pivot=(0, 1), pos=(40, -400), size=(300, 60)),
                                            image("#ffffffff"),
                                            {"type": "Dropdown", "options": ["Apples", "Stars", "Ducks"],
                                             "captionText": "Canvas/Dropdown/Caption",
                                             "onValueChanged": [{"target": ctl, "op": "OnPick"}]}],
         "children": [{"name": "Caption", "components": [stretch(), text("Apples", 30)]}]},
        {"name": "Card", "components": [rect((0, 0), pivot=(0, 0), pos=(40, 30), size=(150, 200)),
                                        {"type": "Image", "sprite": "deck/target1_05.png"}]},
        {"name": "Raw", "components": [rect((0, 0), pivot=(0, 0), pos=(210, 30), size=(150, 200)),
                                       {"type": "RawImage"}]},
        shaped("Hebrew", "שלום, בואו נספור!", rect((1, 1), pivot=(1, 1), pos=(-40, -120), size=(420, 60)), 34),
        shaped("Arabic", "مرحبا! هيا نعد معا الأرقام من واحد إلى عشرة", rect((1, 1), pivot=(1, 1), pos=(-40, -200), size=(360, 110)), 32),
        {"name": "Panel", "active": False,
         "components": [rect((1, 0), pivot=(1, 0), pos=(-40, 30), size=(420, 160)), image("#3a6fd8ff"),
                        {"type": "PanelAnimator"}],
         "children": [{"name": "Text", "components": [stretch(), text("Hello from the panel!", 30, "#ffffffff", "MiddleCenter", True)]}]},
    ]}
    world = {"name": "World", "children": [
        {"name": "Camera", "position": [0, 0, 0], "components": [{"type": "Camera", "clearColor": [0.75, 0.9, 1.0, 1.0]}]},
        {"name": "Three", "position": [-0.6, 0.2, 5], "scale": [1.4, 1.4, 1.4],
         "components": [{"type": "MeshRenderer", "shape": "numeral", "text": "3", "color": "#f39a1eff"},
                        {"type": "DemoSpinner", "degreesPerSecond": [0, 60, 0]}]},
        {"name": "Ball", "position": [0.9, 0.6, 5], "scale": [0.7, 0.7, 0.7],
         "components": [{"type": "MeshRenderer", "shape": "sphere", "color": "#e0457bff"}]},
        {"name": "Block", "position": [0.9, -0.5, 5], "rotation": [20, 30, 0], "scale": [0.6, 0.6, 0.6],
         "components": [{"type": "MeshRenderer", "shape": "box", "color": "#37b36bff"},
                        {"type": "DemoSpinner", "degreesPerSecond": [30, 45, 0]}]},
        {"name": "Sparkle", "position": [0, -0.9, 5],
         "components": [{"type": "ParticleEffect", "looping": True, "rate": 40, "burst": 20,
                         "speed": 1.2, "size": 0.12}]},
    ]}
    return {"nodes": [world, canvas, {"name": ctl, "components": [
        {"type": "DemoControls", "status": "Canvas/Status", "panel": "Canvas/Panel",
         "bar": "Canvas/Bar", "raw": "Canvas/Raw"}]}]}


if __name__ == "__main__":
    with open(os.path.join(ROOT, "assets", "scenes", "Demo.json"), "w", encoding="utf-8") as f:
        json.dump(demo(), f, ensure_ascii=False, indent=1)
        f.write("\n")
