#!/usr/bin/env bash
# Installs, builds and runs Knitwalk as a player gets it (a store build: no developer's
# cheats or debug lines): in a window where there is a display, otherwise the game plays
# itself headless (--autoplay) through every level and logs what it does. Extra arguments go
# to the game (--dev-build for the development build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/knitwalk --store-build "$@"
else
  exec ./build/knitwalk --store-build --headless --autoplay "$@"
fi
