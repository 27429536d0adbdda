#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the game need. Safe to run again:
# apt-get skips what is already there, and the package lists are refreshed only once per run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libx11-dev libgl1-mesa-dri libglx-mesa0 libegl-mesa0 libbullet-dev libopenal-dev
  nlohmann-json3-dev libcurl4-openssl-dev libsqlite3-dev libspdlog-dev libfmt-dev
  libglm-dev libstb-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev fonts-dejavu-core libcpp-httplib-dev chromium
  xvfb xauth
  xdotool  # real X input for the windowed record-and-replay test
  python3  # scripts/folder_graph.py, run by a test
  lintian appstream desktop-file-utils  # the package test: lintian, appstreamcli validate, desktop-file-validate
  vorbis-tools  # oggenc, to regenerate the music (tools/generate_sounds)
  clang libclang-rt-dev  # fuzz targets (libFuzzer); scripts/fuzz.sh
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
