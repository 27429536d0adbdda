#!/usr/bin/env bash
# The browser build and its test: builds build-web/ (scripts/build-web.sh) and the server
# (build/), installs what the test drives with (Debian's npm, chromium and sqlite3, and
# puppeteer-core from npm into build-web-deps/node, which drives the installed
# /usr/bin/chromium and downloads no browser), and runs tests/web/play.test.js.
# `--prepare` stops before the test: ctest then runs it (web_play_on_a_phone), as CI does.
# `--bench [SECONDS [RATIO [PAGE_PARAMETERS]]]` runs bench/web_bench.js instead. Screenshots go to $KW_WEB_SHOTS when set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/build-web.sh
bash scripts/install-deps.sh
# By command: a node from elsewhere (NodeSource's) brings its own npm, which Debian's npm
# package conflicts with.
need=()
for c in npm:npm chromium:chromium sqlite3:sqlite3; do
  command -v "${c%%:*}" >/dev/null || need+=("${c#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi
node_dir=$root/build-web-deps/node
mkdir -p "$node_dir"
if ! cmp -s tests/web/package.json "$node_dir/package.json" || [ ! -d "$node_dir/node_modules/puppeteer-core" ]; then
  cp tests/web/package.json "$node_dir/package.json"
  (cd "$node_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --ignore-scripts)
fi
[ "${1:-}" = "--prepare" ] && exit 0
cmake --preset default >/dev/null
cmake --build --preset default --target knitwalk-server
export NODE_PATH=$node_dir/node_modules
if [ "${1:-}" = "--bench" ]; then
  exec node bench/web_bench.js "$root/build/server/knitwalk-server" "$root/build-web" "${2:-10}" "${3:-3}" "${4:-}"
fi
[ -n "${KW_WEB_SHOTS:-}" ] && mkdir -p "$KW_WEB_SHOTS"
exec node tests/web/play.test.js "$root/build/server/knitwalk-server" "$root/build-web" ${KW_WEB_SHOTS:+"$KW_WEB_SHOTS"}
