#!/usr/bin/env bash
# Installs, builds and runs Knitwalk: in a window where there is a display, otherwise the
# game plays itself headless (--autoplay) through every level and logs what it does. Extra
# arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/knitwalk "$@"
else
  exec ./build/knitwalk --headless --autoplay "$@"
fi
