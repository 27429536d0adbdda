#!/usr/bin/env bash
# The package as a player gets it: built from this tree, checked by lintian (no error), its
# AppStream metadata and desktop entry validated, then unpacked into a temporary root (never
# installed on the machine). From there the game plays level 1 headless with the autoplayer
# as a store build, runs again after the root is moved elsewhere, and (with a display) opens
# its window without a line from the sound libraries; the installed server answers.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/knitwalk-package-test.XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}

deb=$(bash "$src/scripts/package.sh" "$build" "$tmp/out")
[ -f "$deb" ] || fail "no package made"

report=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null || true)
if grep -q '^E:' <<<"$report"; then fail "lintian found errors:"$'\n'"$report"; fi

dpkg-deb -x "$deb" "$tmp/root"
usr="$tmp/root/usr"
for f in games/knitwalk games/knitwalk-server share/knitwalk/content/Scenes/Game.json \
  share/applications/com.quorvel.knitwalk.desktop share/metainfo/com.quorvel.knitwalk.metainfo.xml \
  share/man/man6/knitwalk.6.gz share/man/man6/knitwalk-server.6.gz share/doc/knitwalk/copyright; do
  [ -e "$usr/$f" ] || fail "missing /usr/$f"
done
for size in 16 24 32 48 64 128 256 512; do
  [ -f "$usr/share/icons/hicolor/${size}x${size}/apps/com.quorvel.knitwalk.png" ] || fail "no ${size}px icon"
done
appstreamcli validate --no-net "$usr/share/metainfo/com.quorvel.knitwalk.metainfo.xml" >"$tmp/appstream.txt" 2>&1 ||
  fail "appstreamcli: $(cat "$tmp/appstream.txt")"
desktop-file-validate "$usr/share/applications/com.quorvel.knitwalk.desktop" || fail "desktop-file-validate"

# Level 1 takes some 19 s of simulated time; 25 s leave room without playing all eight.
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data"
(cd "$tmp" && "$usr/games/knitwalk" --headless --autoplay --seconds 25 --seed 5) >"$tmp/play.txt" 2>&1 ||
  fail "the installed game failed: $(cat "$tmp/play.txt")"
grep -q "level 1 won" "$tmp/play.txt" || fail "level 1 was not won: $(cat "$tmp/play.txt")"
# A store build: no developer's notes (a development build warns of the missing ad keys).
if grep -q '^\[warning\]\|\[AB Testing\]' "$tmp/play.txt"; then fail "store build lines: $(cat "$tmp/play.txt")"; fi

mv "$tmp/root" "$tmp/moved"
usr="$tmp/moved/usr"
"$usr/games/knitwalk" --headless --frames 30 >"$tmp/moved.txt" 2>&1 || fail "moved: $(cat "$tmp/moved.txt")"
grep -q "ran 30 frames" "$tmp/moved.txt" || fail "moved: $(cat "$tmp/moved.txt")"

if [ -n "${DISPLAY:-}" ]; then
  "$usr/games/knitwalk" --seconds 1 --screenshot "$tmp/shot.png" >"$tmp/window.txt" 2>&1 ||
    fail "windowed: $(cat "$tmp/window.txt")"
  [ -s "$tmp/shot.png" ] || fail "no screenshot: $(cat "$tmp/window.txt")"
  if grep -qv '^\[info\]' "$tmp/window.txt"; then fail "lines not ours or not info: $(cat "$tmp/window.txt")"; fi
  grep -q "audio: \(playing on\|no output\)" "$tmp/window.txt" || fail "no sound line: $(cat "$tmp/window.txt")"
  [ -f "$XDG_DATA_HOME/knitwalk/window-placement" ] || fail "the window's place was not remembered"
fi

"$usr/games/knitwalk-server" --port 0 --db "$tmp/sessions.sqlite" >"$tmp/server.txt" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's|.*listening on http://[^:]*:\([0-9]*\).*|\1|p' "$tmp/server.txt")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the server did not listen: $(cat "$tmp/server.txt")"
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
read -r status <&3
exec 3>&-
[[ $status == "HTTP/1."[01]" 200"* ]] || fail "the server answered: $status"
echo "package test: $(basename "$deb") passed"
