#!/usr/bin/env python3
"""Runs two builds of bench/physics_step in turn, ROUNDS times each, and prints one table row
per scene: min / median / max of the whole step over Bullet's own step, the median whole step
(us) and the median cost of the layer alone (whole step minus Bullet's, us), for each build.
Taking the runs in turn keeps a loaded machine's slow moments from landing on one side only.

    python3 scripts/bench_side_by_side.py BEFORE/physics_step AFTER/physics_step [ROUNDS]
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    bins = sys.argv[1:3]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    res = {b: {} for b in bins}
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "run.json")
        for r in range(rounds):
            for b in bins if r % 2 == 0 else bins[::-1]:
                subprocess.run([b, "--benchmark_out=" + out, "--benchmark_out_format=json",
                                "--benchmark_min_time=0.3s"], capture_output=True, check=True)
                with open(out) as f:
                    for x in json.load(f)["benchmarks"]:
                        res[b].setdefault(x["name"], []).append((x["engine_us"], x["bullet_us"]))
    print("| scene | " + " | ".join(f"{n}: engine / Bullet | step us | layer us" for n in ("before", "after")) + " |")
    print("|---" * 7 + "|")
    for name in res[bins[0]]:
        row = f"| {name} |"
        for b in bins:
            v = res[b][name]
            ratio = sorted(e / u for e, u in v)
            row += (f" {ratio[0]:.2f} / {statistics.median(ratio):.2f} / {ratio[-1]:.2f} |"
                    f" {statistics.median(e for e, _ in v):.1f} | {statistics.median(e - u for e, u in v):.2f} |")
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
