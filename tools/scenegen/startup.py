#!/usr/bin/env python3
"""Writes assets/scenes/Startup.json and the placeholder Home scene: the start-up scene's panels,
the sound pack installer, the music catalogue and the subtitle canvas. Run after editing it;
the JSON it writes is what the app loads (and what reviewers read in diffs)."""
import json
import os
import sys

import icons
import languages
import palette

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")


def rect(amin=(0.5, 0.5), amax=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100)):
    amax = amax or amin
    return {"type": "UiRect", "rect": {"anchorMin": list(amin), "anchorMax": list(amax),
                                       "pivot": list(pivot), "anchoredPosition": list(pos),
                                       "sizeDelta": list(size)}}


def stretch(margin=0):
    return rect((0, 0), (1, 1), size=(-2 * margin, -2 * margin))


def text(value="", size=32, color=palette.INK, align="MiddleCenter", bold=False):
    return {"type": "Text", "text": value, "fontSize": size, "color": color, "alignment": align,
            "bold": bold}


def label(name, key, r, size=32, color=palette.INK, align="MiddleCenter", bold=False,
          static=True, active=True):
    """A localized label: text control + shaper + LocalizedText."""
    from tables import TEXTS
    initial = TEXTS[key]["EN"] if key in TEXTS else key
    return {"name": name, "active": active,
            "components": [r, text(initial, size, color, align, bold),
                           {"type": "ArabicText", "enabled": False},
                           {"type": "LocalizedText", "key": key, "IsStaticAlignment": static}]}


def image(color, sprite=""):
    c = {"type": "Image", "color": color}
    if sprite:
        c["sprite"] = sprite
    return c


def button(name, r, color, caption_key, on_click, caption_size=34, icon=None, picture=None,
           icon_width=None, inset=None):
    """A button with a picture beside its word: an icon (white, tinted by nothing) or a
    `picture` in its own colours. The pair swaps sides for right-to-left languages
    (IconHandler), and an icon that points a way turns round there too."""
    node = {"name": name, "components": [r, image(color), {"type": "Button", "onClick": on_click}]}
    if not icon and not picture:
        node["children"] = [label("Caption", caption_key, stretch(), caption_size, palette.WHITE,
                                  bold=True)]
        return node
    w, h = r["rect"]["sizeDelta"]
    margin = 8
    iw = icon_width or min(h, 70)
    pad = inset if inset is not None else max(8, (iw - 46) // 2)
    shown = {"name": "Picture", "components": [stretch(pad), dict(image(palette.WHITE, picture or icons.path(icon)),
                                                                 raycastTarget=False, preserveAspect=True)]}
    if icon in icons.MIRRORED:
        shown["components"].append({"type": "RightToLeftSprite", "rightToLeft": icons.path(icons.MIRRORED[icon])})
    node["children"] = [{
        "name": "Content",
        "components": [rect((0, 0), (1, 1), size=(-2 * margin, 0)),
                       {"type": "IconHandler", "_IconRect": "./Icon", "_TextRect": "./Caption"}],
        "children": [
            {"name": "Icon", "components": [rect((0, 0.5), pivot=(0, 0.5), size=(iw, h))], "children": [shown]},
            label("Caption", caption_key, rect((1, 0.5), pivot=(1, 0.5), size=(w - 2 * margin - iw, h)),
                  caption_size, palette.WHITE, bold=True)]}]
    return node


def resolve(nodes, parent=""):
    """Scene files name nodes by their path from a root: a reference written "./Child" in a
    component is made the full path of that child of the component's node."""
    def fix(value, here):
        if isinstance(value, str) and value.startswith("./"):
            return here + "/" + value[2:]
        if isinstance(value, list):
            return [fix(v, here) for v in value]
        if isinstance(value, dict):
            return {k: fix(v, here) for k, v in value.items()}
        return value
    for n in nodes:
        here = parent + "/" + n["name"] if parent else n["name"]
        n["components"] = [fix(c, here) for c in n.get("components", [])]
        resolve(n.get("children", []), here)
    return nodes


def panel(name, children, color=palette.CREAM, size=(900, 560), active=False):
    return {"name": name, "active": active,
            "components": [rect(size=size), image(color)],
            "children": children}


LOADER = "Loader"


def startup():
    info = panel("Panel_ARInfo", [
        label("Title", "info_title", rect((0.5, 1), pivot=(0.5, 1), pos=(0, -30), size=(860, 90)),
              48, palette.TITLE, bold=True),
        {"name": "Picture", "components": [rect(pos=(0, 50), size=(180, 240)),
                                          image("#ffffffff", "deck/target1_03.png")]},
        label("Body", "info_body", rect(pos=(0, -125), size=(840, 130)), 27),
        button("btnAR", rect((0.5, 0), pivot=(0.5, 0), pos=(0, 30), size=(360, 90)),
               palette.GREEN, "btn_continue", [{"target": LOADER, "op": "BtnAR"}], icon="arrow_right"),
    ], active=False)
    options = languages.CAPTIONS
    language = panel("panelLanguage", [
        label("Title", "choose_language", rect((0.5, 1), pivot=(0.5, 1), pos=(0, -40),
                                               size=(820, 90)), 48, palette.HEADING, bold=True),
        {"name": "languageDropdown",
         "components": [rect(pos=(0, 40), size=(480, 90)), image("#ffffffff"),
                        {"type": "Dropdown", "options": options, "value": 0,
                         "captionText": "Canvas/panelLanguage/languageDropdown/Caption",
                         "onValueChanged": [{"target": LOADER, "op": "OnValueChange"},
                                            {"target": LOADER, "op": "chnageTextDynamic"}]}],
         "children": [{"name": "Caption", "components": [stretch(), text("English", 38)]}]},
        button("btnStart", rect((0.5, 0), pivot=(0.5, 0), pos=(0, 40), size=(360, 90)),
               palette.ORANGE, "btn_start", [{"target": LOADER, "op": "BtnStart"}], icon="play"),
    ])
    loading = panel("panelLoading", [
        label("txtLoadin", "loading", rect(pos=(0, 60), size=(800, 90)), 44, palette.HEADING,
              bold=True, active=False),
        label("txtDownloadin", "downloading", rect(pos=(0, 60), size=(800, 90)), 44,
              palette.HEADING, bold=True, active=False),
        {"name": "progressBar", "components": [rect(pos=(0, -60), size=(640, 46)),
                                               image(palette.TRACK)],
         "children": [{"name": "fill", "components": [stretch(), image(palette.GREEN),
                                                      ]}]},
    ])
    # The bar's fill starts empty.
    loading["children"][2]["children"][0]["components"][1]["fillAmount"] = 0.0
    error = panel("Panel_Error", [
        label("Title", "error_title", rect((0.5, 1), pivot=(0.5, 1), pos=(0, -40), size=(800, 80)),
              46, palette.TITLE, bold=True),
        {"name": "errorText", "components": [rect(pos=(0, 20), size=(780, 140)),
                                             text("Please connect to the internet to get the voice pack, then try again.", 30)]},
        button("btnRestart", rect((0.5, 0), pivot=(0.5, 0), pos=(0, 40), size=(360, 90)),
               palette.BLUE, "btn_restart", [{"target": LOADER, "op": "ResetGames"}], icon="retry"),
    ])
    canvas = {"name": "Canvas", "components": [{"type": "Canvas"}, stretch()],
              "children": [
                  {"name": "Background", "components": [stretch(), image(palette.SKY)]},
                  {"name": "Mascot", "components": [rect((1, 1), pivot=(1, 1), pos=(-40, -30),
                                                      size=(150, 150)), image("#ffffffff", "textures/puzzle/mascot.png")]},
                  info, language, loading, error]}
    urls = [{"code": row["code"], "uri": "asset:packs/" + row["pack"]} for row in languages.ROWS]
    return {"nodes": [
        {"name": "Systems", "components": [{"type": "LocalizationManager"},
                                           {"type": "ArCameraIssueFix"}]},
        {"name": "AudioController_additional_Music",
         "components": [{"type": "AudioController"},
                        {"type": "PackCatalogue", "pack": "packs/music_audio.0",
                         "asset": "AudioController_additional_Music"},
                        {"type": "DontDestroy"}]},
        {"name": "SpawnPos"},
        {"name": "AssetDownloader",
         "components": [{"type": "AssetDownloader", "_UrlListAndroid": urls,
                         "_Music": {"node": "AudioController_additional_Music",
                                    "component": "AudioController"},
                         "spawnPos": "SpawnPos",
                         "imgProgress": "Canvas/panelLoading/progressBar/fill"}]},
        subtitle_canvas(),
        canvas,
        {"name": LOADER, "components": [{"type": "Loader",
            "Panel_ARInfo": "Canvas/Panel_ARInfo", "panelLanguage": "Canvas/panelLanguage",
            "languageDropdown": "Canvas/panelLanguage/languageDropdown",
            "panelLoading": "Canvas/panelLoading",
            "txtLoadin": "Canvas/panelLoading/txtLoadin",
            "txtDownloadin": "Canvas/panelLoading/txtDownloadin",
            "imgProgress": "Canvas/panelLoading/progressBar/fill",
            "Panel_Error": "Canvas/Panel_Error", "errorText": "Canvas/Panel_Error/errorText"}]},
    ]}


SUBTITLE_MARGIN = 40
SUBTITLE_HEIGHT = 114  # three lines
SUBTITLE_PADDING = 8
# The lowest a control may sit: above the subtitles and their band, wherever they show.
ABOVE_SUBTITLES = 5 + SUBTITLE_HEIGHT + SUBTITLE_PADDING + 8


def subtitle_canvas():
    return {"name": "SubtitleCanvas",
            "components": [{"type": "Canvas", "sortingOrder": 100}, stretch()],
            "children": [
                {"name": "SubTitleManager", "components": [
                    {"type": "SubTitleManager", "rootCanvas": "SubtitleCanvas"}]},
                # Stretched along the bottom edge as SetTextOnDown places it, so the size is
                # the margins (a width offset, not a width) and three lines' height. The band
                # behind the lines keeps them readable over any picture.
                {"name": "SubtitleBox", "components": [
                    rect((0, 0), (1, 0), pivot=(0.5, 0), size=(-2 * SUBTITLE_MARGIN, SUBTITLE_HEIGHT)),
                    dict(text("", 32, palette.WHITE, "LowerCenter", True),
                         backgroundColor=palette.SUBTITLE_BAND, backgroundPadding=SUBTITLE_PADDING),
                    {"type": "ArabicText", "enabled": False},
                    {"type": "UITextSubtitle", "textBox": "SubtitleCanvas/SubtitleBox",
                     "arabicTxt": "SubtitleCanvas/SubtitleBox"}]}]}


def placeholder_home():
    # The home menu comes with its own controller; until then this scene plays the music and
    # the number introduction with its subtitle, and shows where the app has got to.
    return {"nodes": [
        {"name": "Canvas", "components": [{"type": "Canvas"}, stretch()], "children": [
            {"name": "Background", "components": [stretch(), image("#c8f0d2ff")]},
            label("Title", "home_title", rect(pos=(0, 80), size=(1000, 120)), 64, "#e0457bff",
                  bold=True),
            label("Body", "home_body", rect(pos=(0, -40), size=(1000, 100)), 34)]},
        {"name": "HomePlaceholder", "components": [{"type": "HomePlaceholder"}]},
    ]}


def write(name, scene):
    resolve(scene["nodes"])
    path = os.path.join(ROOT, "assets", "scenes", name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scene, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("Startup", startup())
    sys.exit(0)
