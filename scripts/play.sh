#!/usr/bin/env bash
# Installs, builds and runs Knitwalk: in a window where there is a display, otherwise a
# headless demo run that prints what it did. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/knitwalk "$@"
else
  exec ./build/knitwalk --headless "$@"
fi
