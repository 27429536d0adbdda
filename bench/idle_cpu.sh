#!/usr/bin/env bash
# The game's CPU use in a window shown, minimised, restored and hidden, 10 s each, read from
# /proc/PID/stat (user + system ticks). Needs a display with room for a window manager:
#   xvfb-run -a -s "-screen 0 1366x768x24" bash bench/idle_cpu.sh build/knitwalk
# (openbox and xdotool from Debian: apt-get install openbox xdotool).
set -euo pipefail
game=$(realpath "$1")
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
XDG_DATA_HOME="$data" "$game" --store-build >/dev/null 2>&1 &
pid=$!
sleep 4
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
measure() {
  local a b
  a=$(ticks)
  sleep 10
  b=$(ticks)
  awk -v what="$1" -v t=$((b - a)) -v hz="$hz" 'BEGIN { printf "%-10s %5d ticks in 10 s = %6.1f %% of one core\n", what, t, 100 * t / hz / 10 }'
}
measure shown
win=$(xdotool search --pid "$pid" | head -1)
xdotool windowminimize "$win"
sleep 1
measure minimised
xdotool windowactivate "$win" 2>/dev/null || xdotool windowmap "$win"
sleep 2
measure restored
xdotool windowunmap "$win"
sleep 1
measure hidden
kill "$pid" "$wm"
wait "$pid" 2>/dev/null || true
