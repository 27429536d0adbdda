#!/usr/bin/env python3
"""Compares state dumps (docs/scenarios.md) of a run and its replays: prints what differs and
exits 1, or exits 0. Left out, as they differ by nature: the preferences the game stamps with
the wall clock (TIMESTAMP1, QV_PLAYER_FIRST_DAY), the log lines of what only a window has
(lines starting "window: ", "audio: ", "haptics: ", "screenshot written to "), the line of a
run stopped by a signal (how the recording run was ended; its replay ends with the recorded
frames), and the overlay's lines (a bug report's place: the tools' own, not the game's)."""
import json
import sys

WALL_CLOCK = {"TIMESTAMP1", "QV_PLAYER_FIRST_DAY"}
WINDOW_ONLY = ("window: ", "audio: ", "haptics: ", "screenshot written to ", "stopped by a signal")


def comparable(dump):
    dump = dict(dump)
    dump.pop("overlay", None)
    dump["preferences"] = {k: v for k, v in dump.get("preferences", {}).items() if k not in WALL_CLOCK}
    dump["log"] = [l for l in dump.get("log", []) if not l.get("text", "").startswith(WINDOW_ONLY)]
    return dump


def main():
    if len(sys.argv) < 3:
        print("usage: compare-dumps.py RECORDED REPLAYED...")
        return 2
    with open(sys.argv[1]) as f:
        first = comparable(json.load(f))
    status = 0
    for other in sys.argv[2:]:
        with open(other) as f:
            dump = comparable(json.load(f))
        for key in sorted(set(first) | set(dump)):
            if first.get(key) != dump.get(key):
                print(f"{other}: {key} differs")
                a, b = first.get(key), dump.get(key)
                if isinstance(a, list) and isinstance(b, list):
                    for i, (x, y) in enumerate(zip(a, b)):
                        if x != y:
                            print(f"  first at {i}: {x} vs {y}")
                            break
                    if len(a) != len(b):
                        print(f"  {len(a)} vs {len(b)} entries")
                elif isinstance(a, dict) and isinstance(b, dict):
                    for k in sorted(set(a) | set(b)):
                        if a.get(k) != b.get(k):
                            print(f"  {k}: {a.get(k)} vs {b.get(k)}")
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
