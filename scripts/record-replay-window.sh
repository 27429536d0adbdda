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
trap 'echo "failed at line $LINENO: $BASH_COMMAND"; cat record.txt 2>/dev/null | tail -20' ERR
cd "$work"

# The run ends by a stop signal after the input, as a tester's would by closing the window
# (the frame limit is only a bound).
"$exe" --data-dir data --record rec.json --dump-state recorded.json --frames 20000 >record.txt 2>&1 &
pid=$!
# Its own window, by process: other tests' programs may have windows of the same name.
# One that is still there a moment later (the newest listed last).
wid=""
for _ in $(seq 120); do
  sleep 0.5
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Knitwalk$' 2>/dev/null | tail -1 || true)
  [ -n "$wid" ] || continue
  sleep 0.5
  xdotool getwindowgeometry "$wid" >/dev/null 2>&1 && break
  wid=""
done
[ -n "$wid" ] || { echo "no window"; cat record.txt; exit 1; }
# Above any other window, where no other test's window opens.
xdotool windowmove "$wid" 700 60 windowraise "$wid"
sleep 0.3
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
sleep 0.5
# The keys: the arrow steers (a virtual finger), Escape goes back to the home screen.
xdotool windowfocus "$wid" keydown Up
sleep 1
xdotool keyup Up
sleep 0.3
xdotool key Escape
sleep 0.5
# The bug report key: the report replays to the scene its dump shows.
xdotool windowfocus "$wid" key F12
for _ in $(seq 100); do
  grep -q "bug report written to" record.txt && break
  sleep 0.1
done
sleep 0.5
kill -TERM "$pid"
wait "$pid" || { cat record.txt; exit 1; }
report=$(ls -d data/reports/*/ 2>/dev/null | head -1 || true)
[ -n "$report" ] || { echo "F12 wrote no report"; cat record.txt; exit 1; }
for f in scenario.json screenshot.png log.txt state.json; do
  [ -s "$report/$f" ] || { echo "the report has no $f"; exit 1; }
done
grep -q "bug report written to" record.txt || { echo "the report's place was not said"; exit 1; }
"$exe" --headless --scenario "$report/scenario.json" --dump-state report-replay.json >report.txt 2>&1 ||
  { cat report.txt; exit 1; }
python3 - "$report/state.json" report-replay.json <<'PY'
import json, sys
a, b = (json.load(open(f)) for f in sys.argv[1:3])
for member in ("scene", "player"):
    if a[member] != b[member]:
        sys.exit("the report's replay differs in " + member)
PY

grep -q '"finger_move"' rec.json || { echo "the recording holds no drag"; exit 1; }
grep -q '"finger_down"' rec.json || { echo "the recording holds no press"; exit 1; }
grep -q '"finger":1000' rec.json || { echo "the recording holds no steering by the keys"; exit 1; }
grep -q '"do":"key","key":"back"' rec.json || { echo "the recording holds no Escape"; exit 1; }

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
