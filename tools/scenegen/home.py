#!/usr/bin/env python3
"""Writes assets/scenes/Home.json: the home menu with its seven panels and the settings."""
import json
import os

import icons
import languages
import palette
from startup import button, rect, stretch, text, image, label, resolve, ROOT
from gate import gate, ask

GUI = "GUIManager"
PANEL = palette.CREAM


def act(action):
    return [{"target": GUI, "op": "BtnAction", "arg": action}]


def back():
    return [{"target": GUI, "op": "BtnBack"}]


def big_button(name, pos, color, key, action, picture):
    """A menu button: the card it plays with beside its word."""
    return button(name, rect(pos=pos, size=(340, 150)), color, key, act(action), 34, picture=picture,
                  icon_width=130, inset=8)


def small_button(name, r, color, key, on_click, size=30, icon=None):
    return button(name, r, color, key, on_click, size, icon=icon)


def activity_back_button(controller):
    """An activity's Back button, top left; the back key presses it too."""
    b = small_button("btnBack", rect((0, 1), pivot=(0, 1), pos=(24, -24), size=(220, 80)), palette.GREY,
                     "btn_back", [{"target": controller, "op": "BtnBack"}], 30, icon="arrow_left")
    b["components"].append({"type": "BackKeyButton"})
    return b


def yes_no(yes_pos, no_pos, yes_click, no_click, size=(220, 84)):
    """The answers of a question, one look in every dialog."""
    return [small_button("btnYes", rect(pos=yes_pos, size=size), palette.YES, "yes", yes_click, 34, icon="tick"),
            small_button("btnNo", rect(pos=no_pos, size=size), palette.NO, "no", no_click, 34, icon="cross")]


MIRROR = {"type": "RightToLeftMirror"}  # rows read from the right in Hebrew and Arabic


def panel(name, children, active=False, color=PANEL, size=(1000, 600)):
    return {"name": name, "active": active,
            "components": [rect(size=size), image(color), {"type": "PanelAnimator"}, MIRROR],
            "children": children}


def info_panel(name, title, body, card, start):
    # The buttons sit above the subtitles that the panel's narration brings, at every height.
    return panel(name, [
        label("Title", title, rect((0.5, 1), pivot=(0.5, 1), pos=(0, -30), size=(940, 80)), 46,
              palette.TITLE, bold=True),
        {"name": "Card", "components": [rect((0, 0.5), pivot=(0, 0.5), pos=(80, 60), size=(180, 240)),
                                        image(palette.WHITE, card)]},
        label("Body", body, rect((1, 0.5), pivot=(1, 0.5), pos=(-50, 60), size=(640, 240)), 30,
              static=False),
        small_button("btnStart", rect((0.5, 0), pivot=(0.5, 0), pos=(140, 110), size=(280, 90)),
                     palette.GREEN, "btn_play", act(start), 36, icon="play"),
        small_button("btnBack", rect((0.5, 0), pivot=(0.5, 0), pos=(-180, 110), size=(240, 90)),
                     palette.GREY, "btn_back", back(), 32, icon="arrow_left"),
    ])


def settings():
    s = "Canvas/Panel_Settings/"
    return panel("Panel_Settings", [
        label("Title", "settings_title", rect((0.5, 1), pivot=(0.5, 1), pos=(0, -24), size=(900, 80)),
              48, palette.HEADING, bold=True),
        label("VolumeLabel", "volume", rect(pos=(-300, 150), size=(260, 60)), 34, static=False),
        # A finger-sized slider: the track is drawn thin inside it, the knob rides on it.
        {"name": "VolumeSlider", "components": [
            rect(pos=(70, 150), size=(380, 64)), image(palette.CLEAR),
            {"type": "Slider", "minValue": 0, "maxValue": 1, "value": 1,
             "fillRect": s + "VolumeSlider/Track/Fill", "handleRect": s + "VolumeSlider/Handle",
             "onValueChanged": [{"target": GUI, "op": "OnVolume"}]}],
         "children": [
             {"name": "Track", "components": [rect((0, 0.5), (1, 0.5), size=(0, 24)), image(palette.TRACK)],
              "children": [{"name": "Fill", "components": [rect((0, 0), (1, 1), pivot=(0, 0.5), size=(0, 0)),
                                                           image(palette.ORANGE)]}]},
             {"name": "Handle", "components": [rect(size=(56, 56)),
                                               dict(image(palette.ORANGE, icons.path("disc")), raycastTarget=False)],
              "children": [{"name": "Face", "components": [stretch(8), dict(image(palette.WHITE, icons.path("disc")),
                                                                            raycastTarget=False)]}]}]},
        {"name": "txtVolume", "components": [rect(pos=(340, 150), size=(120, 60)), text("100%", 32)]},
        label("LanguageLabel", "language", rect(pos=(-300, 60), size=(260, 60)), 34, static=False),
        {"name": "LanguageDropdown", "components": [
            rect(pos=(70, 60), size=(380, 70)), image(palette.WHITE),
            {"type": "Dropdown", "options": languages.CAPTIONS,
             "captionText": s + "LanguageDropdown/Caption",
             "onValueChanged": [{"target": GUI, "op": "OnValueChange"}]}],
         "children": [{"name": "Caption", "components": [stretch(), text("English", 34)]}]},
        label("SubtitleLabel", "subtitles", rect(pos=(-300, -30), size=(260, 60)), 34, static=False),
        {"name": "SubtitleToggle", "components": [
            rect(pos=(0, -30), size=(140, 60)), image(palette.TRACK),
            {"type": "Button", "onClick": [{"target": s + "SubtitleToggle", "op": "OnTogglechange"}]},
            {"type": "ToggleHandler", "On": s + "SubtitleToggle/On", "Off": s + "SubtitleToggle/Off",
             "knob": s + "SubtitleToggle/Knob"},
            {"type": "SubtitleSwitchNote", "toggle": s + "SubtitleToggle", "note": s + "SubtitleNote"}],
         "children": [
             {"name": "On", "active": False, "components": [stretch(), image(palette.GREEN)]},
             {"name": "Off", "components": [stretch(), image("#a9b1c4ff")]},
             {"name": "Knob", "components": [rect(pos=(-30, -3), size=(56, 56)), image(palette.WHITE)]}]},
        # Where the language has no subtitles, so nobody waits for them.
        label("SubtitleNote", "subtitles_none", rect(pos=(190, -78), size=(520, 40)), 24, static=False,
              active=False),
        small_button("btnBack", rect((0.5, 0), pivot=(0.5, 0), pos=(0, 20), size=(260, 88)),
                     palette.GREY, "btn_back", back(), 32, icon="arrow_left"),
        {"name": "AssetDownloadBar", "active": False, "components": [rect(pos=(0, -130), size=(600, 64)), image(palette.CLEAR)],
         "children": [
             label("Label", "downloading", rect(pos=(0, 15), size=(600, 34)), 26, static=False),
             {"name": "Track", "components": [rect(pos=(0, -17), size=(600, 26)), image(palette.TRACK)],
              "children": [{"name": "Fill", "components": [stretch(), {"type": "Image", "color": palette.GREEN, "fillAmount": 0.0}]}]}]},
        {"name": "dialogBox", "active": False, "components": [rect(size=(820, 360)), image(palette.QUESTION), MIRROR],
         "children": [
             {"name": "Question", "components": [rect(pos=(0, 60), size=(760, 160)), text("", 32, palette.INK, "MiddleCenter"),
                                                 {"type": "ArabicText", "enabled": False}]}] + yes_no(
             (160, -110), (-160, -110), ask("download"),
             [{"target": GUI, "op": "isDownloadingStart", "arg": False}])},
        {"name": "panelError", "active": False,
         "components": [rect(size=(820, 360)), image(palette.ALERT), {"type": "PanelAnimator"}],
         "children": [
             label("Title", "error_title", rect(pos=(0, 110), size=(760, 70)), 40, palette.TITLE, bold=True),
             label("Text", "no_connection", rect(pos=(0, 10), size=(760, 120)), 30, static=False),
             small_button("btnOk", rect(pos=(0, -115), size=(260, 80)), palette.BLUE, "btn_ok",
                          [{"target": s + "panelError", "op": "Close"}], 30, icon="tick")]},
    ], size=(1000, 600))


def home():
    main = panel("Panel_Home", [
        label("Title", "home_title", rect((0.5, 1), pivot=(0.5, 1), pos=(0, -30), size=(900, 90)), 60,
              palette.TITLE, bold=True),
        big_button("btnNumber", (-360, 60), palette.ORANGE, "menu_numbers", "btnNumber", "deck/target1_03.png"),
        big_button("btnAccount", (0, 60), palette.BLUE, "menu_sums", "btnAccount", "deck/target1_05.png"),
        big_button("btnPuzzle", (360, 60), palette.PURPLE, "menu_puzzle", "btnPuzzle", "deck/puzzle.png"),
        small_button("btnSetting", rect(pos=(-340, -180), size=(300, 90)), palette.GREEN, "menu_settings",
                     act("btnSetting"), 32, icon="gear"),
        small_button("btnMarker", rect(pos=(0, -180), size=(330, 90)), palette.TEAL, "menu_cards",
                     ask("print"), 28, icon="printer"),
        small_button("btnExit", rect(pos=(340, -180), size=(300, 90)), palette.PINK, "menu_exit",
                     act("btnExit"), 32, icon="door"),
    ], active=True, color=palette.CLEAR, size=(1100, 640))
    loading = panel("Panel_Loading", [
        label("Label", "loading", rect(pos=(0, 50), size=(800, 80)), 44, palette.HEADING, bold=True),
        {"name": "Track", "components": [rect(pos=(0, -50), size=(640, 46)), image(palette.TRACK)],
         "children": [{"name": "Fill", "components": [stretch(), {"type": "Image", "color": palette.GREEN, "fillAmount": 0.0}]}]},
    ], size=(900, 380))
    exitp = panel("Panel_Exit", [
        label("Question", "exit_question", rect(pos=(0, 60), size=(760, 100)), 40, palette.INK, bold=True)] + yes_no(
        (160, -80), (-160, -80), ask("exit"), back()), size=(820, 340))
    panels = [main,
              info_panel("Panel_NumberInfo", "numbers_title", "numbers_body", "deck/target1_03.png", "btnStartNumber"),
              info_panel("Panel_AccountInfo", "sums_title", "sums_body", "deck/target1_05.png", "btnStartAccount"),
              info_panel("Panel_PuzzleInfo", "puzzle_title", "puzzle_body", "deck/puzzle.png", "btnStartPuzzle"),
              settings(), loading, exitp]
    names = [p["name"] for p in panels]
    s = "Canvas/Panel_Settings/"
    return {"nodes": [
        {"name": "Canvas", "components": [{"type": "Canvas"}, stretch()],
         "children": [{"name": "Background", "components": [stretch(), image(palette.MINT)]},
                      {"name": "Mascot", "components": [rect((1, 1), pivot=(1, 1), pos=(-30, -12), size=(96, 96)),
                                                     image(palette.WHITE, "textures/puzzle/mascot.png")]}] + panels + [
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
    resolve(scene["nodes"])
    with open(os.path.join(ROOT, "assets", "scenes", name + ".json"), "w", encoding="utf-8") as f:
        json.dump(scene, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("Home", home())
