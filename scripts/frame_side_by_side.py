#!/usr/bin/env python3
"""Runs two builds of bench/game_frame in turn, ROUNDS times each per level, and prints one
table row per level and build: the ranges over the rounds of the level case's work median and
p99 (ms) and frames per second. Taking the runs in turn keeps a loaded machine's slow moments
from landing on one side only. Extra arguments after -- go to game_frame.

    LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x1024x24" \
      python3 scripts/frame_side_by_side.py BEFORE/game_frame AFTER/game_frame --rounds 3 \
      --levels 1,8 -- --windowed --quality high --frames 200
"""
import argparse
import subprocess
import sys


def run(binary, level, extra):
    out = subprocess.run([binary, "--level", str(level)] + extra, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        f = line.split()
        if f and f[0] == "level" and len(f) == 9:  # the level case, not "level + screens"
            return float(f[6]) / 1000.0, float(f[7]) / 1000.0, float(f[8])
    raise RuntimeError("no level row in:\n" + out)


def span(values, fmt):
    lo, hi = min(values), max(values)
    return fmt.format(lo) if lo == hi else fmt.format(lo) + "–" + fmt.format(hi)


def main():
    args = sys.argv[1:]
    extra = args[args.index("--") + 1:] if "--" in args else []
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--levels", default="1,8")
    a = ap.parse_args(args[:args.index("--")] if "--" in args else args)
    levels = [int(x) for x in a.levels.split(",")]
    res = {(b, lv): [] for b in (a.before, a.after) for lv in levels}
    for r in range(a.rounds):
        for lv in levels:
            for b in (a.before, a.after) if r % 2 == 0 else (a.after, a.before):
                res[(b, lv)].append(run(b, lv, extra))
    print("| level | build | work median (ms) | work p99 (ms) | fps |")
    print("|---|---|---|---|---|")
    for lv in levels:
        for name, b in (("before", a.before), ("after", a.after)):
            v = res[(b, lv)]
            print(f"| {lv} | {name} | {span([x[0] for x in v], '{:.1f}')} | {span([x[1] for x in v], '{:.1f}')} |"
                  f" {span([x[2] for x in v], '{:.1f}')} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
