"""The language table, assets/languages.json: one row per language in dropdown order."""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")

with open(os.path.join(ROOT, "assets", "languages.json"), encoding="utf-8") as _f:
    ROWS = json.load(_f)["languages"]

CODES = [row["code"] for row in ROWS]


def caption(row):
    """What the language dropdown lists for the language; without a caption of its own, the
    name (the app shapes a right-to-left one at start)."""
    return row.get("caption", row["name"])


CAPTIONS = [caption(row) for row in ROWS]
