#!/usr/bin/env bash
# The browser build and its test: builds build-web/ (scripts/build-web.sh), the server
# (build/), installs puppeteer-core from npm into build-web-deps/node (it drives the
# installed /usr/bin/chromium and downloads no browser), and runs tests/web/play.test.js.
# `--bench [SECONDS [RATIO]]` runs bench/web_bench.js instead. Screenshots go to $KW_WEB_SHOTS when set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/build-web.sh
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target knitwalk-server
command -v npm >/dev/null || {
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends npm
}
node_dir=$root/build-web-deps/node
mkdir -p "$node_dir"
if ! cmp -s tests/web/package.json "$node_dir/package.json" || [ ! -d "$node_dir/node_modules/puppeteer-core" ]; then
  cp tests/web/package.json "$node_dir/package.json"
  (cd "$node_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --ignore-scripts)
fi
export NODE_PATH=$node_dir/node_modules
if [ "${1:-}" = "--bench" ]; then
  exec node bench/web_bench.js "$root/build/server/knitwalk-server" "$root/build-web" "${2:-10}" "${3:-3}"
fi
[ -n "${KW_WEB_SHOTS:-}" ] && mkdir -p "$KW_WEB_SHOTS"
exec node tests/web/play.test.js "$root/build/server/knitwalk-server" "$root/build-web" ${KW_WEB_SHOTS:+"$KW_WEB_SHOTS"}
