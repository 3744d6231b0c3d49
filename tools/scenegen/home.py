#!/usr/bin/env python3
"""Writes assets/scenes/Home.json: the home menu with its seven panels and the settings."""
import json
import os

from startup import rect, stretch, text, image, label, ROOT
from gate import gate, ask

GUI = "GUIManager"
PANEL = "#fffaf0ff"


def act(action):
    return [{"target": GUI, "op": "BtnAction", "arg": action}]


def back():
    return [{"target": GUI, "op": "BtnBack"}]


def big_button(name, pos, color, key, action, icon):
    """An icon-and-caption button; the pair swaps sides for right-to-left languages."""
    path = "Canvas/Panel_Home/" + name
    return {"name": name,
            "components": [rect(pos=pos, size=(360, 150)), image(color),
                           {"type": "Button", "onClick": act(action)},
                           {"type": "IconHandler", "_IconRect": path + "/Icon",
                            "_TextRect": path + "/Caption"}],
            "children": [
                {"name": "Icon", "components": [rect((0, 0.5), pivot=(0, 0.5), pos=(0, 0), size=(140, 140)),
                                                image("#ffffffff", icon)]},
                label("Caption", key, rect((1, 0.5), pivot=(1, 0.5), size=(210, 120)), 36,
                      "#ffffffff", bold=True)]}


def small_button(name, r, color, key, on_click, size=30):
    return {"name": name, "components": [r, image(color), {"type": "Button", "onClick": on_click}],
            "children": [label("Caption", key, stretch(), size, "#ffffffff", bold=True)]}


def activity_back_button(controller):
    """An activity's Back button, top left; the back key presses it too."""
    b = small_button("btnBack", rect((0, 1), pivot=(0, 1), pos=(24, -24), size=(200, 80)), "#8a93a8ff",
                     "btn_back", [{"target": controller, "op": "BtnBack"}], 30)
    b["components"].append({"type": "BackKeyButton"})
    return b


def panel(name, children, active=False, color=PANEL, size=(1000, 600)):
    return {"name": name, "active": active,
            "components": [rect(size=size), image(color), {"type": "PanelAnimator"}],
            "children": children}


def info_panel(name, title, body, card, start):
    return panel(name, [
        label("Title", title, rect((0.5, 1), pivot=(0.5, 1), pos=(0, -30), size=(940, 80)), 46,
              "#e0457bff", bold=True),
        {"name": "Card", "components": [rect((0, 0.5), pivot=(0, 0.5), pos=(60, 10), size=(200, 266)),
                                        image("#ffffffff", card)]},
        label("Body", body, rect((1, 0.5), pivot=(1, 0.5), pos=(-50, 20), size=(640, 260)), 30,
              static=False),
        small_button("btnStart", rect((0.5, 0), pivot=(0.5, 0), pos=(140, 36), size=(280, 90)),
                     "#37b36bff", "btn_play", act(start), 36),
        small_button("btnBack", rect((0.5, 0), pivot=(0.5, 0), pos=(-180, 36), size=(240, 90)),
                     "#8a93a8ff", "btn_back", back(), 32),
    ])


def settings():
    s = "Canvas/Panel_Settings/"
    return panel("Panel_Settings", [
        label("Title", "settings_title", rect((0.5, 1), pivot=(0.5, 1), pos=(0, -30), size=(900, 80)),
              48, "#3a6fd8ff", bold=True),
        label("VolumeLabel", "volume", rect(pos=(-300, 150), size=(260, 60)), 34, static=False),
        {"name": "VolumeSlider", "components": [
            rect(pos=(70, 150), size=(380, 36)), image("#dde3f0ff"),
            {"type": "Slider", "minValue": 0, "maxValue": 1, "value": 1,
             "fillRect": s + "VolumeSlider/Fill",
             "onValueChanged": [{"target": GUI, "op": "OnVolume"}]}],
         "children": [{"name": "Fill", "components": [rect((0, 0), (1, 1), pivot=(0, 0.5), size=(0, 0)),
                                                      image("#f39a1eff")]}]},
        {"name": "txtVolume", "components": [rect(pos=(340, 150), size=(120, 60)), text("100%", 32)]},
        label("LanguageLabel", "language", rect(pos=(-300, 40), size=(260, 60)), 34, static=False),
        {"name": "LanguageDropdown", "components": [
            rect(pos=(70, 40), size=(380, 70)), image("#ffffffff"),
            {"type": "Dropdown", "options": ["English", "תירבע", "Français", "Español", "عربى", "Русский"],
             "captionText": s + "LanguageDropdown/Caption",
             "onValueChanged": [{"target": GUI, "op": "OnValueChange"}]}],
         "children": [{"name": "Caption", "components": [stretch(), text("English", 34)]}]},
        label("SubtitleLabel", "subtitles", rect(pos=(-300, -70), size=(260, 60)), 34, static=False),
        {"name": "SubtitleToggle", "components": [
            rect(pos=(0, -70), size=(140, 60)), image("#dde3f0ff"),
            {"type": "Button", "onClick": [{"target": s + "SubtitleToggle", "op": "OnTogglechange"}]},
            {"type": "ToggleHandler", "On": s + "SubtitleToggle/On", "Off": s + "SubtitleToggle/Off",
             "knob": s + "SubtitleToggle/Knob"}],
         "children": [
             {"name": "On", "active": False, "components": [stretch(), image("#37b36bff")]},
             {"name": "Off", "components": [stretch(), image("#c9cfdbff")]},
             {"name": "Knob", "components": [rect(pos=(-30, -3), size=(56, 56)), image("#ffffffff")]}]},
        small_button("btnBack", rect((0.5, 0), pivot=(0.5, 0), pos=(0, 36), size=(260, 90)),
                     "#8a93a8ff", "btn_back", back(), 32),
        {"name": "AssetDownloadBar", "active": False, "components": [rect(pos=(0, -170), size=(600, 60)), image("#00000000")],
         "children": [
             label("Label", "downloading", rect(pos=(0, 30), size=(600, 40)), 26, static=False),
             {"name": "Track", "components": [rect(pos=(0, -10), size=(600, 26)), image("#dde3f0ff")],
              "children": [{"name": "Fill", "components": [stretch(), {"type": "Image", "color": "#37b36bff", "fillAmount": 0.0}]}]}]},
        {"name": "dialogBox", "active": False, "components": [rect(size=(820, 360)), image("#fff1c7ff")],
         "children": [
             {"name": "Question", "components": [rect(pos=(0, 60), size=(760, 160)), text("", 32, "#2b2b4aff", "MiddleCenter"),
                                                 {"type": "ArabicText", "enabled": False}]},
             small_button("btnYes", rect(pos=(160, -110), size=(220, 84)), "#37b36bff", "yes",
                          ask("download"), 34),
             small_button("btnNo", rect(pos=(-160, -110), size=(220, 84)), "#e0457bff", "no",
                          [{"target": GUI, "op": "isDownloadingStart", "arg": False}], 34)]},
        {"name": "panelError", "active": False,
         "components": [rect(size=(820, 360)), image("#ffe0e6ff"), {"type": "PanelAnimator"}],
         "children": [
             label("Title", "error_title", rect(pos=(0, 110), size=(760, 70)), 40, "#e0457bff", bold=True),
             label("Text", "no_connection", rect(pos=(0, 10), size=(760, 120)), 30, static=False),
             small_button("btnOk", rect(pos=(0, -115), size=(220, 80)), "#3a6fd8ff", "btn_ok",
                          [{"target": s + "panelError", "op": "Close"}], 32)]},
    ])


def home():
    h = "Canvas/Panel_Home/"
    main = panel("Panel_Home", [
        label("Title", "home_title", rect((0.5, 1), pivot=(0.5, 1), pos=(0, -30), size=(900, 90)), 60,
              "#e0457bff", bold=True),
        big_button("btnNumber", (-380, 60), "#f39a1eff", "menu_numbers", "btnNumber", "deck/target1_03.png"),
        big_button("btnAccount", (0, 60), "#3a6fd8ff", "menu_sums", "btnAccount", "deck/target1_05.png"),
        big_button("btnPuzzle", (380, 60), "#9b59d0ff", "menu_puzzle", "btnPuzzle", "deck/puzzle.png"),
        small_button("btnSetting", rect(pos=(-330, -180), size=(280, 90)), "#37b36bff", "menu_settings",
                     act("btnSetting"), 32),
        small_button("btnMarker", rect(pos=(0, -180), size=(320, 90)), "#1fa5b5ff", "menu_cards",
                     ask("print"), 28),
        small_button("btnExit", rect(pos=(330, -180), size=(280, 90)), "#e0457bff", "menu_exit",
                     act("btnExit"), 32),
    ], active=True, color="#00000000", size=(1200, 640))
    loading = panel("Panel_Loading", [
        label("Label", "loading", rect(pos=(0, 50), size=(800, 80)), 44, "#3a6fd8ff", bold=True),
        {"name": "Track", "components": [rect(pos=(0, -50), size=(640, 46)), image("#dde3f0ff")],
         "children": [{"name": "Fill", "components": [stretch(), {"type": "Image", "color": "#37b36bff", "fillAmount": 0.0}]}]},
    ], size=(900, 380))
    exitp = panel("Panel_Exit", [
        label("Question", "exit_question", rect(pos=(0, 60), size=(760, 100)), 40, "#2b2b4aff", bold=True),
        small_button("btnYes", rect(pos=(160, -80), size=(220, 84)), "#e0457bff", "yes",
                     ask("exit"), 34),
        small_button("btnNo", rect(pos=(-160, -80), size=(220, 84)), "#37b36bff", "no", back(), 34),
    ], size=(820, 340))
    panels = [main,
              info_panel("Panel_NumberInfo", "numbers_title", "numbers_body", "deck/target1_03.png", "btnStartNumber"),
              info_panel("Panel_AccountInfo", "sums_title", "sums_body", "deck/target1_05.png", "btnStartAccount"),
              info_panel("Panel_PuzzleInfo", "puzzle_title", "puzzle_body", "deck/puzzle.png", "btnStartPuzzle"),
              settings(), loading, exitp]
    names = [p["name"] for p in panels]
    s = "Canvas/Panel_Settings/"
    return {"nodes": [
        {"name": "Canvas", "components": [{"type": "Canvas"}, stretch()],
         "children": [{"name": "Background", "components": [stretch(), image("#c8f0d2ff")]},
                      {"name": "Mascot", "components": [rect((1, 1), pivot=(1, 1), pos=(-30, -20), size=(120, 120)),
                                                     image("#ffffffff", "textures/puzzle/mascot.png")]}] + panels + [
             gate([("print", "gate_print", [{"target": GUI, "op": "GetMarker"}]),
                   ("exit", "gate_exit", [{"target": GUI, "op": "BtnQuit"}]),
                   ("download", "gate_download", [{"target": GUI, "op": "isDownloadingStart", "arg": True}])])]},
        {"name": GUI, "components": [{"type": "GUIManager",
            "objScreens": ["Canvas/" + n for n in names],
            "txtVolume": s + "txtVolume",
            "imgProgress": "Canvas/Panel_Loading/Track/Fill",
            "imgProgressAssetsBundle": s + "AssetDownloadBar/Track/Fill",
            "_volumeSlider": s + "VolumeSlider", "_DropDown": s + "LanguageDropdown",
            "dialogBox": s + "dialogBox", "dialogBoxTxt": s + "dialogBox/Question",
            "AssetDownloadBar": s + "AssetDownloadBar", "panelError": s + "panelError"}]},
    ]}


def write(name, scene):
    with open(os.path.join(ROOT, "assets", "scenes", name + ".json"), "w", encoding="utf-8") as f:
        json.dump(scene, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("Home", home())
