#!/usr/bin/env python3
"""Writes assets/scenes/Cards.json: the tracker demo. Each card of the deck, seen by the camera,
raises its found and lost events and shows its number standing on it."""
import json
import os

from startup import rect, stretch, text, image, ROOT


def marker(name, number, caption, color):
    return {"name": name, "components": [
        {"type": "ImageTarget", "targetName": name, "number": number, "cardWidth": 30},
        {"type": "CustomTrackableEventHandler", "number": number,
         "StatusFilter": "Tracked_ExtendedTracked",
         "trackingFoundEvent": [{"target": name, "op": "OnTrackingFound"},
                                {"target": "Demo", "op": "Found"}],
         "trackingLostEvent": [{"target": name, "op": "OnTrackingLost"},
                               {"target": "Demo", "op": "Lost"}]}],
        "children": [{"name": "Number", "position": [0, 3, 0], "rotation": [90, 0, 0],
                      "scale": [18, 18, 18],
                      "components": [{"type": "MeshRenderer", "shape": "numeral", "text": caption,
                                      "color": color}]}]}


COLORS = ["#e0457bff", "#f39a1eff", "#37b36bff", "#3a6fd8ff", "#9b59d0ff",
          "#e0457bff", "#f39a1eff", "#37b36bff", "#3a6fd8ff", "#9b59d0ff"]


def cards():
    markers = [marker("target1_%02d" % n, n, str(n), COLORS[n - 1]) for n in range(1, 11)]
    markers.append(marker("puzzle", 0, "P", "#2b2b4aff"))
    return {"nodes": [
        {"name": "ARCamera", "components": [{"type": "Camera", "farClip": 3000},
                                            {"type": "ArCamera"},
                                            {"type": "CameraFocusController"}],
         "children": [{"name": "BackgroundPlane", "rotation": [-90, 0, 0],
                       "components": [{"type": "VideoBackground"}]}]},
        *markers,
        {"name": "Canvas", "components": [{"type": "Canvas"}, stretch()], "children": [
            {"name": "Status", "components": [
                rect((0.5, 1), pivot=(0.5, 1), pos=(0, -20), size=(900, 70)),
                image("#ffffffc0"), ]},
            {"name": "StatusText", "components": [
                rect((0.5, 1), pivot=(0.5, 1), pos=(0, -20), size=(900, 70)),
                text("Show a card to the camera (keys 1-9, 0, P with the virtual camera)", 28,
                     "#2b2b4aff", "MiddleCenter", True)]}]},
        {"name": "Demo", "components": [{"type": "CardsDemo", "label": "Canvas/StatusText"}]},
    ]}


if __name__ == "__main__":
    with open(os.path.join(ROOT, "assets", "scenes", "Cards.json"), "w", encoding="utf-8") as f:
        json.dump(cards(), f, ensure_ascii=False, indent=1)
        f.write("\n")
