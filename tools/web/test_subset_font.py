#!/usr/bin/env python3
"""The browser build's cut UI font keeps every character the game shows, and
the scene files it packs read the same without their whitespace.

  test_subset_font.py REPO_ROOT FONT
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import minify_scenes  # noqa: E402
import subset_font  # noqa: E402
from fontTools.ttLib import TTFont  # noqa: E402

ROOT, FONT = None, None


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class SubsetFont(unittest.TestCase):
    def test_the_games_own_texts_all_have_glyphs(self):
        # Every string of every scene, and the ranking's nicknames (one has an
        # accent), drawn from the cut font.
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "font.ttf")
            subset_font.make(FONT, out, ROOT)
            cmap = TTFont(out).getBestCmap()
            self.assertLess(os.path.getsize(out), os.path.getsize(FONT) // 10)
        texts = []
        for d, _, names in os.walk(os.path.join(ROOT, "scenes")):
            for n in names:
                if n.endswith(".json"):
                    with open(os.path.join(d, n), encoding="utf-8") as f:
                        subset_font._json_strings(json.load(f), texts)
        lacking = {c for t in texts for c in t if c.isprintable() and ord(c) not in cmap}
        self.assertEqual(lacking, set())
        for c in "Chloé?0123456789":
            self.assertIn(ord(c), cmap, c)

    def test_texts_from_scenes_and_code_are_gathered_and_checked(self):
        cases = [  # (file, content, character that must be kept)
            ("scenes/a.json", json.dumps({"type": "Text", "text": "Süper"}), "ü"),
            ("scenes/prefabs/b.json", json.dumps([{"label": "→ go"}]), "→"),
            ("config/c.json", json.dumps({"title": "Ça va"}), "Ç"),
            ("game/d.cpp", 'const char* k = "Größe"; // ∞ only in a comment\n', "ö"),
            ("services/e.h", 'auto s = u8"naïve";\n', "ï"),
        ]
        with tempfile.TemporaryDirectory() as root:
            for path, text, _ in cases:
                write(os.path.join(root, path), text)
            found = subset_font.gather(root)
            for path, _, ch in cases:
                self.assertEqual(found.get(ch), path)
            self.assertNotIn("∞", found)
            out = os.path.join(root, "out", "font.ttf")
            subset_font.make(FONT, out, root)
            cmap = TTFont(out).getBestCmap()
            for _, _, ch in cases:
                self.assertIn(ord(ch), cmap, ch)

            # A character the font has no glyph for (a CJK one) fails, naming it and its file.
            write(os.path.join(root, "scenes/f.json"), json.dumps({"text": "\u4e2d"}))
            r = subprocess.run([sys.executable, os.path.join(HERE, "subset_font.py"), FONT,
                                os.path.join(root, "out", "bad.ttf"), root],
                               capture_output=True, text=True)
            self.assertNotEqual(r.returncode, 0)
            self.assertIn("U+4E2D", r.stderr)
            self.assertIn(os.path.join("scenes", "f.json"), r.stderr)
            self.assertFalse(os.path.exists(os.path.join(root, "out", "bad.ttf")))


class MinifyScenes(unittest.TestCase):
    def test_whitespace_goes_and_the_values_stay(self):
        text = '{\n  "a b": "  spaced \\" quote ",\n  "n": [1.50, -0.0, 1e-7],\n  "t": "tab\\t"\n}\n'
        small = minify_scenes.minify(text)
        self.assertEqual(small, '{"a b":"  spaced \\" quote ","n":[1.50,-0.0,1e-7],"t":"tab\\t"}')
        self.assertEqual(json.loads(small), json.loads(text))

    def test_the_real_scenes_and_a_broken_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            dst = os.path.join(tmp, "scenes")
            r = subprocess.run([sys.executable, os.path.join(HERE, "minify_scenes.py"),
                                os.path.join(ROOT, "scenes"), dst, "--exclude", "showcase.png"],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(os.path.join(ROOT, "scenes", "game.json"), encoding="utf-8") as f:
                full = json.load(f)
            with open(os.path.join(dst, "game.json"), encoding="utf-8") as f:
                self.assertEqual(json.load(f), full)
            self.assertFalse(os.path.exists(os.path.join(dst, "showcase.png")))

            bad = os.path.join(tmp, "bad")
            write(os.path.join(bad, "x.json"), '{"a": 1,}')
            r = subprocess.run([sys.executable, os.path.join(HERE, "minify_scenes.py"), bad, dst],
                               capture_output=True, text=True)
            self.assertNotEqual(r.returncode, 0)
            self.assertIn("x.json", r.stderr)
            # The last good folder stays.
            self.assertTrue(os.path.exists(os.path.join(dst, "game.json")))


if __name__ == "__main__":
    ROOT, FONT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
