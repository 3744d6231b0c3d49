#!/usr/bin/env python3
"""Writes everything under assets/ that is generated: the scene files (assets/scenes), the object
templates and their textures, the puzzle pictures and the Letter_XX interface tables. These files
are committed, but the generators are their source: edit a generator, run this, commit both.

  tools/scenegen/generate.py          regenerate in place
  tools/scenegen/generate.py --check  regenerate into a temporary copy and fail, naming the files,
                                      if any committed file differs (a hand edit the next run
                                      would lose, or a generator change that was not run)
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# Each generator writes its own files; none reads another's output.
GENERATORS = ["tables.py", "objects.py", "icons.py", "gate.py", "startup.py", "home.py", "numbers.py", "account.py",
              "puzzle.py", "cards.py", "demo.py"]


def run_all(root):
    for g in GENERATORS:
        subprocess.run([sys.executable, os.path.join(root, "tools", "scenegen", g)], check=True,
                       cwd=root)


def differences(committed, generated):
    out = []
    for dirpath, _, files in os.walk(generated):
        for name in files:
            g = os.path.join(dirpath, name)
            rel = os.path.relpath(g, generated)
            c = os.path.join(committed, rel)
            if not os.path.exists(c):
                out.append(rel + " (generated, not committed)")
            elif not filecmp.cmp(c, g, shallow=False):
                out.append(rel)
    return sorted(out)


def main():
    if sys.argv[1:] == []:
        run_all(ROOT)
        return 0
    if sys.argv[1:] != ["--check"]:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="zivrel-scenegen-") as tmp:
        shutil.copytree(os.path.join(ROOT, "assets"), os.path.join(tmp, "assets"))
        shutil.copytree(HERE, os.path.join(tmp, "tools", "scenegen"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        run_all(tmp)
        diff = differences(os.path.join(ROOT, "assets"), os.path.join(tmp, "assets"))
    if diff:
        print("Generated files differ from what the generators in tools/scenegen write.\n"
              "Edit the generator instead of the file, run tools/scenegen/generate.py and commit "
              "both:", file=sys.stderr)
        for d in diff:
            print("  assets/" + d, file=sys.stderr)
        return 1
    print("generated assets: up to date")
    return 0


if __name__ == "__main__":
    sys.exit(main())
