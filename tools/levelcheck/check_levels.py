#!/usr/bin/env python3
"""Plays every fixed stage level with the built-in bot, headless, under several seeds, and prints
one row per level: clears of runs, the clears of the bot's human profile (--bot human: late by a
person's reaction time, its drags near their aim), mean score, peak live balls, mean stage seconds
and the pieces the level uses. Optionally plays random stages above level 20 and prints their clear
rate.

Exits 1 when a fixed level clears fewer runs than --min-clears (the steady bot) or than
--human-min-clears (the human profile, when given), or when one of its runs takes 2000 balls or
more (the whole pool) at once; 2 on a usage or set-up error.

    tools/levelcheck/check_levels.py --binary build/release/app/multidrop
    tools/levelcheck/check_levels.py --levels 0-3 --seeds 2 --random 100 --no-human
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "scenegen"))
import designs  # noqa: E402

# StageManager.fixStageLength for levels 0 to 19; level 20 and up draw 3 to 6 segments.
FIX_STAGE_LENGTH = [3, 3, 4, 5, 5, 3, 5, 6, 3, 4, 6, 3, 6, 4, 5, 4, 5, 6, 6, 5]
POOL_SIZE = 2000

PIECE_NAMES = [("gate_a", "gates"), ("gate_b", "other colour"), ("hidden", "hidden"), ("pairs", "paired gates"),
               ("cup", "cup"), ("count_wall", "wall"), ("bar", "bars"), ("wind_area", "wind"),
               ("hints", "lesson")]


def level_range(text):
    out = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            out.extend(range(int(a), int(b) + 1))
        else:
            out.append(int(part))
    return out


def pieces_of_level(library, rows, level):
    """The kinds of piece the segments of a fixed level hold, as short words."""
    count = FIX_STAGE_LENGTH[level] if level < len(FIX_STAGE_LENGTH) else 6
    found = set()
    walls = []
    for ref in rows[level]["slots"][:count]:
        d = library.read(ref.rstrip("~"))
        ps = d.get("pieces", [])
        if len(ps) + 1 > 4:
            found.add("pairs")
        for p in ps:
            kind = p.get("piece", "")
            if kind.startswith("gate"):
                found.add("hidden" if p.get("isRandom") else kind)
                if p.get("isRandom") and kind == "gate_b":
                    found.add("gate_b")
            elif kind.endswith("_bar"):
                found.add("bar")
            else:
                found.add(kind)
            if kind == "count_wall":
                walls.append(str(p.get("targetWeight", "?")))
        if d.get("hints"):
            found.add("hints")
    words = []
    for key, word in PIECE_NAMES:
        if key in found:
            if key == "count_wall":
                word = "wall " + "/".join(sorted(set(walls), key=lambda w: (len(w), w)))
            words.append(word)
    return ", ".join(words)


def asks_of_level(library, rows, level):
    """What the course asks of the player at the least: the colour taps that gates of one colour
    force (a segment with both colours leaves the choice open) and the cups to drag."""
    count = FIX_STAGE_LENGTH[level] if level < len(FIX_STAGE_LENGTH) else 6
    colour, taps, drags = "a", 0, 0
    for ref in rows[level]["slots"][:count]:
        ps = library.read(ref.rstrip("~")).get("pieces", [])
        colours = {p["piece"][-1] for p in ps if p.get("piece", "").startswith("gate_")}
        if len(colours) == 1 and colour not in colours:
            colour = colours.pop()
            taps += 1
        drags += sum(1 for p in ps if p.get("piece") == "cup")
    return "%d tap%s, %d drag%s" % (taps, "" if taps == 1 else "s", drags, "" if drags == 1 else "s")


def play(binary, level, seed, timeout, human=False):
    """One stage of `level` with the bot (or its human profile); the report line, or None when the
    stage did not end."""
    with tempfile.TemporaryDirectory(prefix="levelcheck-") as data:
        report = os.path.join(data, "report.jsonl")
        bot = ["--bot", "human"] if human else ["--bot"]
        cmd = [binary, "--headless"] + bot + ["--seed", str(seed), "--level", str(level), "--stages", "1",
               "--quit-after", str(timeout), "--report", report, "--data-dir", data, "--log-level", "error"]
        try:
            subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=max(60, timeout * 2),
                           check=False)
        except subprocess.TimeoutExpired:
            return None
        if not os.path.exists(report):
            return None
        with open(report) as f:
            lines = [json.loads(line) for line in f if line.strip()]
        return lines[0] if lines else None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "app", "multidrop"))
    ap.add_argument("--levels", default="0-20", help="levels to play, e.g. 0-20 or 0,3,7")
    ap.add_argument("--seeds", type=int, default=5, help="runs per level, seeds 1 to N")
    ap.add_argument("--min-clears", type=int, default=None, help="clears a level needs (default: 4 of 5)")
    ap.add_argument("--human-min-clears", type=int, default=None,
                    help="clears a level needs from the human profile (default: none asked)")
    ap.add_argument("--no-human", action="store_true", help="leave out the human profile's runs")
    ap.add_argument("--random", type=int, default=0, help="random stages above level 20 to play as well")
    ap.add_argument("--timeout", type=float, default=180, help="game seconds a stage may take")
    ap.add_argument("--jobs", type=int, default=max(1, min(6, (os.cpu_count() or 2) // 2)))
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        print("check_levels: no game program at %s (build it first)" % args.binary, file=sys.stderr)
        return 2
    min_clears = args.min_clears if args.min_clears is not None else max(1, (4 * args.seeds + 4) // 5)
    try:
        library = designs.Library(os.path.join(ROOT, "scenes"))
        rows = library.levels()
        levels = level_range(args.levels)
    except (designs.DesignError, ValueError) as e:
        print("check_levels: %s" % e, file=sys.stderr)
        return 2

    runs = [(lv, s) for lv in levels for s in range(1, args.seeds + 1)]
    randoms = [(21 + (s % 50), 1000 + s) for s in range(args.random)]
    human_runs = [] if args.no_human else runs
    results, human = {}, {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(play, args.binary, lv, s, args.timeout): (results, (lv, s))
                   for lv, s in runs + randoms}
        futures.update({pool.submit(play, args.binary, lv, s, args.timeout, True): (human, (lv, s))
                        for lv, s in human_runs})
        for fut in concurrent.futures.as_completed(futures):
            into, key = futures[fut]
            into[key] = fut.result()

    failed = []
    print("| level | segments | clears | human clears | mean score | peak balls | stage s | asks at least | pieces |")
    print("|---:|---:|---:|---:|---:|---:|---:|---|---|")
    for lv in levels:
        rs = [results[(lv, s)] for s in range(1, args.seeds + 1)]
        ended = [r for r in rs if r]
        clears = [r for r in ended if r["result"] == "clear"]
        mean = lambda key: sum(r[key] for r in ended) / len(ended) if ended else 0
        peak = max((r["peak_balls"] for r in ended), default=0)
        seg = str(FIX_STAGE_LENGTH[lv]) if lv < len(FIX_STAGE_LENGTH) else "3-6"
        stuck = len(rs) - len(ended)
        hs = [human[(lv, s)] for s in range(1, args.seeds + 1)] if human_runs else []
        human_clears = sum(1 for r in hs if r and r["result"] == "clear")
        human_stuck = sum(1 for r in hs if not r)
        human_cell = "%d/%d%s" % (human_clears, len(hs), " (%d did not end)" % human_stuck if human_stuck else "") \
            if human_runs else "-"
        print("| %d | %s | %d/%d%s | %s | %.0f | %d | %.1f | %s | %s |" % (
            lv, seg, len(clears), len(rs), " (%d did not end)" % stuck if stuck else "", human_cell, mean("score"), peak,
            mean("sim_seconds"), asks_of_level(library, rows, lv) if lv <= 20 else "",
            pieces_of_level(library, rows, lv) if lv <= 20 else "random"))
        if len(clears) < min_clears:
            failed.append("level %d cleared %d of %d runs (needs %d)" % (lv, len(clears), len(rs), min_clears))
        if human_runs and args.human_min_clears is not None and human_clears < args.human_min_clears:
            failed.append("level %d: the human profile cleared %d of %d runs (needs %d)" % (
                lv, human_clears, len(hs), args.human_min_clears))
        if peak >= POOL_SIZE:
            failed.append("level %d took %d balls at once: the pool ran dry" % (lv, peak))
    if randoms:
        rs = [results[k] for k in randoms]
        clears = sum(1 for r in rs if r and r["result"] == "clear")
        peak = max((r["peak_balls"] for r in rs if r), default=0)
        scores = [r["score"] for r in rs if r]
        print()
        stuck = sum(1 for r in rs if not r)
        print("random stages above level 20: %d of %d cleared (%.0f%%)%s, mean score %.0f, peak balls %d" % (
            clears, len(rs), 100.0 * clears / len(rs), ", %d did not end" % stuck if stuck else "",
            sum(scores) / max(1, len(scores)), peak))
        if peak >= POOL_SIZE:
            # Random stages combine any designs; the gates then skip copies the pool cannot give.
            print("note: a random stage took the whole pool (%d balls) at once" % peak)
    for f in failed:
        print("FAIL: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
