#!/usr/bin/env bash
# Makes the Debian package of a built tree: `bash scripts/package.sh [BUILD_DIR [OUT_DIR]]`
# (default build/ and build/package/). The tree is installed with `cmake --install` under
# /usr into a staging folder, its dependencies are computed from the binaries with
# dpkg-shlibdeps, and dpkg-deb builds knitwalk_VERSION_ARCH.deb. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/package}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "package.sh: $build is not a configured build" >&2; exit 2; }

stage=$(mktemp -d "${TMPDIR:-/tmp}/knitwalk-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root="$stage/root"
cmake --build "$build" --target knitwalk knitwalk-server kw_runtime_libraries >/dev/null
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null
# Debian keeps games in /usr/games (the server too: it is the game's); the content is found
# the same way from there.
mkdir -p "$root/usr/games"
mv "$root/usr/bin/knitwalk" "$root/usr/bin/knitwalk-server" "$root/usr/games/"
rmdir "$root/usr/bin"

doc="$root/usr/share/doc/knitwalk"
mkdir -p "$doc"
install -m 644 packaging/copyright "$doc/copyright"
gzip -9n <packaging/changelog >"$doc/changelog.gz"
gzip -9n "$root"/usr/share/man/man6/*.6
chmod -R u+rwX,go+rX,go-w "$root"

# dpkg-shlibdeps reads the package's name from a debian/control beside it.
mkdir -p "$stage/src/debian"
printf 'Source: knitwalk\n\nPackage: knitwalk\nArchitecture: any\n' >"$stage/src/debian/control"
depends=$(cd "$stage/src" && dpkg-shlibdeps -O -e"$root/usr/games/knitwalk" -e"$root/usr/games/knitwalk-server" \
  -e"$build/kw_runtime_libraries" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<CONTROL
Package: knitwalk
Version: $version
Architecture: $arch
Maintainer: Quorvel <support@quorvel.com>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends, fonts-dejavu-core
Recommends: libgl1-mesa-dri
Section: games
Priority: optional
Homepage: https://www.quorvel.com/knitwalk
Description: collect wool for Grandma and walk in animal pyjamas
 Knitwalk is a short-session 3D game played with one finger, the mouse, the
 keyboard or a gamepad: steer a small character through a level, collect balls
 of wool and bring them to Grandma, who knits animal pyjamas from them. Each
 pyjama changes the character and opens the parts of the level that need it.
 .
 The package also holds knitwalk-server, the reference game server that stores
 the analytics sessions the game uploads.
CONTROL

(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"

mkdir -p "$out"
deb="$out/knitwalk_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
