#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from the app's real content.

Usage: fuzz/make_seeds.py [GENERATED_ASSETS]   (default: build/assets, from a normal build)
Seeds stay small: short clips, a few lines of the subtitle script, small scenes and templates.
"""
import json
import pathlib
import sys
import zipfile
import zlib

root = pathlib.Path(__file__).resolve().parent.parent
generated = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else root / "build" / "assets")
assets = root / "assets"
corpus = root / "fuzz" / "corpus"


def put(target, name, data):
    d = corpus / target
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data if isinstance(data, bytes) else data.encode())


def pack(clips, asset_name, category):
    """A pack as the pack builder lays it out: manifest first (deflated), clips stored."""
    manifest = {
        "format": 1,
        "assets": [{
            "name": asset_name,
            "categories": [{
                "name": category, "volume": 1.0,
                "items": [{"id": n, "loop": False, "pick": "random", "volume": 1.0,
                           "variants": [{"clip": n, "volume": 1.0}]} for n, _ in clips],
            }],
        }],
        "clips": [{"name": n, "entry": "clips/%s.ogg" % n, "size": len(b),
                   "crc32": zlib.crc32(b)} for n, b in clips],
    }
    out = pathlib.Path("/tmp/zivrel-seed.zip")
    with zipfile.ZipFile(out, "w") as z:
        info = zipfile.ZipInfo("manifest.json", (2020, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, json.dumps(manifest, indent=1))
        for n, b in clips:
            info = zipfile.ZipInfo("clips/%s.ogg" % n, (2020, 1, 1, 0, 0, 0))
            z.writestr(info, b)
    data = out.read_bytes()
    out.unlink()
    return data


en = zipfile.ZipFile(generated / "packs" / "en_audio.0")
music = zipfile.ZipFile(generated / "packs" / "music_audio.0")
small = sorted((i for i in en.infolist() if i.filename.endswith(".ogg")),
               key=lambda i: i.file_size)[:2]
clips = [(pathlib.PurePath(i.filename).stem, en.read(i)) for i in small]

# Sound packs and their manifests.
put("sound_pack", "one-clip.zip", pack(clips[:1], "EN_AudioController", "Answer"))
put("sound_pack", "two-clips.zip", pack(clips, "EN_AudioController", "Answer"))
put("pack_manifest", "en.json", en.read("manifest.json"))
put("pack_manifest", "music.json", music.read("manifest.json"))
for n, b in clips:
    put("ogg_clip", n + ".ogg", b)
put("ogg_clip", "headers-only.ogg", clips[0][1][:4096])

# Interface texts, all six languages.
for f in sorted((assets / "resources").glob("Letter_*.txt")):
    put("localization", f.name, f.read_bytes())

# The subtitle script: a few lines of it, and one key with several lines.
script = json.loads((generated / "resources" / "Subtitle.json").read_text())
put("subtitles", "first-lines.json", json.dumps({"lines": script["lines"][:6]}, indent=1))
many = [l for l in script["lines"] if len(l["line"]) > 1][:3]
put("subtitles", "several-lines.json", json.dumps({"lines": many}, ensure_ascii=False))

# Preferences as the app writes them.
put("prefs", "first-run.json", '{\n  "CurrentLanguage": "EN"\n}\n')
put("prefs", "settings.json", json.dumps(
    {"CurrentLanguage": "HB", "IsSubtitleOn": 1, "Volume": 0.5, "isLanguage": 1}, indent=2))

# Scenes: small real templates used as scenes and as the "Fuzz" template an instance names.
for f in [
        assets / "templates" / n for n in ("DemoStar.json", "Sparkle.json", "Fireworks.json",
                                           "Numeral1.json", "Apple.json")]:
    node = f.read_text()
    put("scene", "template-" + f.stem + ".json",
        '{"nodes": [%s]}\n====\n%s' % (node, node))
    put("scene", "instance-" + f.stem + ".json",
        '{"nodes": [{"name": "Holder", "children": [{"instance": "%s"}, {"instance": "Fuzz"}]}]}'
        '\n====\n%s' % (f.stem, node))
put("scene", "Demo.json", (assets / "scenes" / "Demo.json").read_bytes())

# Automation scripts: the tour, with its pictures going nowhere.
tour = (assets / "tour" / "tour.txt").read_text().replace("$OUT", "out")
put("automation", "tour.txt", tour)
put("automation", "small-scene.txt",
    'wait 0.1\ntap Root/Child\ndrag Root/Child Other 5\nselect Root 1\nslide Other 0.5\n'
    'wait-until active Root/Child 1\nwait-until scene Fuzz 1\nkey back\napp pause\n'
    'app resume\ncall Missing.Op "an arg"\ndump out.json # the state\n')
