#!/usr/bin/env python3
"""The golden table of play: every fixed stage level played once by the bot, headless, with seed 1,
and the stage end's score and state hash (the --report line's "score" and "hash"). The table is
tests/data/golden_levels.txt; the check fails on any change of play.

    tools/golden/golden.py --binary build/debug/app/multidrop             check every level
    tools/golden/golden.py --binary build/debug/app/multidrop --levels 0-6
    tools/golden/golden.py --binary build/debug/app/multidrop --write     rewrite the table

Rewrite the table (scripts/golden does it in one command) only when a change of play is meant,
and say in the commit why the play changed. Exits 0 when every level plays as the table says (or
the table was written), 1 when a level plays differently or its stage does not end, 2 on a usage
or set-up error.
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLE = os.path.join(ROOT, "tests", "data", "golden_levels.txt")
SEED = 1
LEVELS = range(0, 21)
HEADER = ("# The bot's play of each fixed level, headless, seed %d, one stage: level, result, score and\n"
          "# the state hash of the stage's end. Written by tools/golden/golden.py --write (scripts/golden);\n"
          "# rewrite it only for an intended change of play.\n" % SEED)


def level_range(text):
    out = []
    for part in text.split(","):
        a, _, b = part.partition("-")
        out.extend(range(int(a), int(b or a) + 1))
    return out


def play(binary, level, timeout):
    """One stage of `level`; (result, score, hash), or None when the stage did not end."""
    with tempfile.TemporaryDirectory(prefix="golden-") as data:
        report = os.path.join(data, "report.jsonl")
        cmd = [binary, "--headless", "--bot", "--seed", str(SEED), "--level", str(level), "--stages", "1",
               "--quit-after", str(timeout), "--report", report, "--data-dir", data, "--log-level", "error"]
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=max(300, 4 * timeout),
                       check=False)
        if not os.path.exists(report):
            return None
        with open(report) as f:
            lines = [json.loads(line) for line in f if line.strip()]
        if not lines:
            return None
        return lines[0]["result"], lines[0]["score"], lines[0]["hash"]


def read_table():
    rows = {}
    with open(TABLE) as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split()
            if len(parts) != 4:
                raise ValueError("%s:%d: expected 'level result score hash', got %r" % (TABLE, n, line))
            rows[int(parts[0])] = (parts[1], int(parts[2]), parts[3])
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "debug", "app", "multidrop"))
    ap.add_argument("--levels", default="0-20", help="levels to play, e.g. 0-6 or 0,3,7 (0 to 20)")
    ap.add_argument("--write", action="store_true", help="play every level and rewrite the table")
    ap.add_argument("--timeout", type=float, default=180, help="game seconds a stage may take")
    ap.add_argument("--jobs", type=int, default=max(1, min(6, (os.cpu_count() or 2) // 2)))
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        print("golden: no game program at %s (build it first)" % args.binary, file=sys.stderr)
        return 2
    try:
        levels = LEVELS if args.write else level_range(args.levels)
    except ValueError:
        print("golden: --levels %r is not a list of levels such as 0-6 or 0,3,7" % args.levels, file=sys.stderr)
        return 2
    if any(lv not in LEVELS for lv in levels):
        print("golden: levels run from 0 to 20", file=sys.stderr)
        return 2
    table = {}
    if not args.write:
        try:
            table = read_table()
        except (OSError, ValueError) as e:
            print("golden: cannot read the table: %s" % e, file=sys.stderr)
            return 2

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        played = dict(zip(levels, pool.map(lambda lv: play(args.binary, lv, args.timeout), levels)))

    stuck = [lv for lv in levels if played[lv] is None]
    if args.write:
        if stuck:
            print("golden: the stage of level(s) %s did not end; the table is left as it was" %
                  ", ".join(map(str, stuck)), file=sys.stderr)
            return 1
        tmp = TABLE + ".tmp"
        with open(tmp, "w") as f:
            f.write(HEADER)
            for lv in levels:
                f.write("%d %s %d %s\n" % ((lv,) + played[lv]))
        os.replace(tmp, TABLE)
        print("golden: wrote %d levels to %s" % (len(levels), os.path.relpath(TABLE, ROOT)))
        return 0

    failed = 0
    for lv in levels:
        want, got = table.get(lv), played[lv]
        if want is None:
            print("level %d: not in the table (run scripts/golden when the play is meant to change)" % lv)
            failed += 1
        elif got is None:
            print("level %d: the stage did not end; the table has %s %d %s" % ((lv,) + want))
            failed += 1
        elif got != want:
            print("level %d: played %s %d %s; the table has %s %d %s" % ((lv,) + got + want))
            failed += 1
    if failed:
        print("golden: %d of %d levels play differently from tests/data/golden_levels.txt. If the change of "
              "play is meant, rewrite the table with scripts/golden and say why in the commit." %
              (failed, len(levels)))
        return 1
    print("golden: levels %s play as the table says" % args.levels)
    return 0


if __name__ == "__main__":
    sys.exit(main())
