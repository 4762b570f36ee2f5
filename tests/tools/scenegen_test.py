#!/usr/bin/env python3
"""The scene generator refuses every design the game would refuse, with a message that names the
design and the piece, and writes nothing; the shipped designs pass and give the shipped scene.

Each case changes one file of a copy of scenes/designs/ and runs
tools/scenegen/make_game_scene.py --designs COPY --check on it.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(ROOT, "tools", "scenegen", "make_game_scene.py")
DESIGNS = os.path.join(ROOT, "scenes", "designs")


def nested(depth):
    return "[" * depth + "]" * depth


def with_pieces(n, piece):
    return lambda d: d.update(pieces=[dict(piece, at=[0, -9])] * n)


def piece0(**values):
    """peg-fan's first piece (a gate_a) with `values` laid over it."""
    def change(d):
        d["pieces"][0].update(values)
    return change


def slot(level, k, value):
    def change(d):
        d["levels"][level]["slots"][k] = value
    return change


# (what, file, change: a function of the parsed file or the new text, what the message says: a text
# or a pattern)
CASES = [
    ("a numeric slot", "levels.json", slot(3, 2, 5),
     "levels.json: level 3 slot 2: expected the name of a design"),
    ("a slot that leaves the folder", "levels.json", slot(0, 0, "../../etc/passwd"),
     "levels.json: level 0 slot 0: expected the name of a design"),
    ("levels.json nested 50,000 deep", "levels.json", '{"levels": %s}' % nested(50000),
     "levels.json: line 1 column 75: nests deeper than 64 levels"),
    ("a design nested 50,000 deep", "peg-fan.json", '{"about": %s}' % nested(50000),
     "peg-fan.json: line 1 column 74: nests deeper than 64 levels"),
    ("a NaN position", "peg-fan.json", '{"pieces": [{"piece": "gate_a", "at": [NaN, -9]}]}',
     "peg-fan.json: not valid JSON: NaN is not a JSON number"),
    ("100,000 pieces", "peg-fan.json", with_pieces(100000, {"piece": "gate_a"}),
     "peg-fan.json piece 20000 (gate_a): the design has 100000 pieces, more than the 20000 objects"),
    ("pieces enough to take the scene past the game's 20000 objects", "peg-fan.json",
     with_pieces(600, {"piece": "gate_a"}),
     re.compile(r"peg-fan.json piece \d+ \(gate_a\): the game scene would build \d+ objects, more than the "
                r"20000 the game builds in a scene; this design builds \d+ at each of its 6 places")),
    ("calcValue 2^40", "peg-fan.json", piece0(calcValue=2 ** 40),
     "peg-fan.json piece 0 (gate_a): calcValue 1099511627776 is outside 0..9, the game's range for "
     "CalcBrick.calcValue"),
    ("calcValue 10", "peg-fan.json", piece0(calcValue=10), "piece 0 (gate_a): calcValue 10 is outside 0..9"),
    ("calcValue as a text", "peg-fan.json", piece0(calcValue="3"),
     "piece 0 (gate_a): calcValue must be a whole number, not a text"),
    ("calcValue 3.5", "peg-fan.json", piece0(calcValue=3.5),
     "piece 0 (gate_a): calcValue must be a whole number, not 3.5"),
    ("isRandom as a number", "peg-fan.json", piece0(isRandom=1),
     "piece 0 (gate_a): isRandom must be true or false, not 1"),
    ("a field no design sets", "peg-fan.json", piece0(spawnPos=[[0, 0, 0]]),
     "piece 0 (gate_a): \"spawnPos\" is not a field a design sets on CalcBrick"),
    ("a numeric piece name", "peg-fan.json", piece0(piece=5),
     "peg-fan.json piece 0: \"piece\" must name a prefab of prefabs/course/, not 5"),
    ("a piece name that leaves the folder", "peg-fan.json", piece0(piece="../../game"),
     "peg-fan.json piece 0: \"piece\" must name a prefab"),
    ("a truth value for a position", "peg-fan.json", piece0(at=[True, -9]),
     "peg-fan.json piece 0 (gate_a): at must be [x, y]"),
    ("an angle past the game's rotations", "peg-fan.json", piece0(angle=1e7),
     "peg-fan.json piece 0 (gate_a): angle must be a number of degrees from -1e+06 to 1e+06"),
    ("a move the bars do not have", "stepping-bar.json", lambda d: d["pieces"][2].update(myType=7),
     "stepping-bar.json piece 2 (stepping_bar): myType 7 is outside 0..3"),
    ("a duration past a float", "stepping-bar.json", lambda d: d["pieces"][2].update(duration=1e39),
     "stepping-bar.json piece 2 (stepping_bar): duration 1e+39 is outside"),
    ("a hint that is not an object", "peg-fan.json", lambda d: d.update(hints=["x"]),
     "peg-fan.json hint 0: a hint is"),
    ("a block too large", "peg-fan.json", lambda d: d.update(scenery=[{"block": [[0, -20], [1e5, 1]]}]),
     "peg-fan.json scenery 0 (block): a block's width and height must be above 0 and at most 10000"),
]


def run(designs_dir):
    return subprocess.run([sys.executable, GENERATOR, "--designs", designs_dir, "--check"],
                          cwd=ROOT, capture_output=True, text=True, timeout=600)


class SceneGeneratorTest(unittest.TestCase):
    def test_bad_designs_are_refused_with_the_design_and_piece_named(self):
        scene = os.path.join(ROOT, "scenes", "game.json")
        before = os.stat(scene).st_mtime_ns
        for what, name, change, says in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                copy = os.path.join(tmp, "designs")
                shutil.copytree(DESIGNS, copy)
                path = os.path.join(copy, name)
                if isinstance(change, str):
                    text = change
                else:
                    with open(path) as f:
                        d = json.load(f)
                    change(d)
                    text = json.dumps(d)
                with open(path, "w") as f:
                    f.write(text)
                got = run(copy)
                self.assertNotEqual(got.returncode, 0, got.stdout)
                self.assertNotIn("Traceback", got.stderr)
                if isinstance(says, str):
                    self.assertIn(says, got.stderr)
                else:
                    self.assertRegex(got.stderr, says)
                self.assertIn(copy, got.stderr, "the message names the file")
        self.assertEqual(os.stat(scene).st_mtime_ns, before, "nothing is written")

    def test_shipped_designs_pass(self):
        got = run(DESIGNS)
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(got.stderr, "")


if __name__ == "__main__":
    unittest.main()
