#!/usr/bin/env bash
# Builds the browser target in build-web/: installs emscripten, fetches the Debian source
# packages of the libraries that have no web build in Debian (Bullet, SQLite) into
# build-web-deps/, and configures and builds the web preset.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
need=()
for p in emscripten dpkg-dev fonts-dejavu-core libglm-dev nlohmann-json3-dev libstb-dev libspdlog-dev libfmt-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi

deps=$root/build-web-deps
mkdir -p "$deps"
if [ ! -d "$deps/bullet" ] || [ ! -d "$deps/sqlite3" ]; then
  # Debian's own archive as a source of source packages, beside the binary one.
  if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    "${sudo_cmd[@]}" apt-get update -q
  fi
  (cd "$deps" && rm -rf src && mkdir src && cd src && apt-get source -q bullet sqlite3)
  rm -rf "$deps/bullet" "$deps/sqlite3"
  mv "$(find "$deps/src" -maxdepth 1 -type d -name 'bullet-*' | head -1)" "$deps/bullet"
  mv "$(find "$deps/src" -maxdepth 1 -type d -name 'sqlite3-*' | head -1)" "$deps/sqlite3"
fi
# Debian's sqlite3 source ships the canonical tree; the amalgamation is made from it once.
if [ ! -f "$deps/sqlite3/sqlite3.c" ]; then
  (cd "$deps/sqlite3" && ./configure -q >/dev/null && make -s sqlite3.c >/dev/null)
fi

# Debian's emcc runs its optimiser on the system node; another node finds its modules here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
