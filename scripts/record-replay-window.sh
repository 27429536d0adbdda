#!/usr/bin/env bash
# A play recorded in a real window under real X input (xdotool: Play, then a drag of the
# joystick up the path and to the side), replayed headless and in a window: the three state
# dumps agree (scripts/compare-dumps.py says what it leaves out, and why).
#   xvfb-run -a -s "-screen 0 1280x1024x24" scripts/record-replay-window.sh build/knitwalk
set -euo pipefail
exe=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
if [ -z "${DISPLAY:-}" ]; then
  echo "no display: skipped"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kw-record-window-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A fixed number of frames ends the run whatever the machine's speed; the input comes well
# before the end even at a few frames a second.
"$exe" --data-dir data --record rec.json --dump-state recorded.json --frames 600 >record.txt 2>&1 &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Knitwalk$' | head -1)
sleep 1
# Window points, y down; the window is 416 x 896 points. Play is at the bottom.
xdotool mousemove --window "$wid" 208 718 click 1
sleep 1.5
xdotool mousemove --window "$wid" 208 700 mousedown 1
for y in 685 670 655 640 625 610 595 580; do
  xdotool mousemove --window "$wid" 208 "$y"
  sleep 0.05
done
sleep 2
for x in 190 170 150 130; do
  xdotool mousemove --window "$wid" "$x" 580
  sleep 0.05
done
sleep 1
xdotool mouseup 1
wait "$pid" || { cat record.txt; exit 1; }

grep -q '"finger_move"' rec.json || { echo "the recording holds no drag"; exit 1; }
grep -q '"finger_down"' rec.json || { echo "the recording holds no press"; exit 1; }

"$exe" --headless --scenario rec.json --dump-state headless.json >headless.txt 2>&1 || { cat headless.txt; exit 1; }
"$exe" --scenario rec.json --dump-state windowed.json >windowed.txt 2>&1 || { cat windowed.txt; exit 1; }
python3 "$here/compare-dumps.py" recorded.json headless.json windowed.json
# The dumps agree on a play: the drag moved the character from where a still run leaves it.
python3 - <<'PY'
import json, sys
scene = {o["path"]: o for o in json.load(open("recorded.json"))["scene"]}
x, _, z = scene["Player/Character"]["position"]
if abs(x) < 0.1 and z < -6.8 and z > -6.9:
    sys.exit("the character did not move: %s" % scene["Player/Character"])
PY
echo "recorded $(grep -o '"dt":\[[^]]*' rec.json | head -c 80)... replayed alike"
