#!/usr/bin/env bash
# Builds the .deb with CPack from this build and checks it as dpkg sees it:
# the Debian packages of the libraries the game links, the fonts it draws
# with, and the files a desktop looks for, under /usr.
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail=0
problem() {
  echo "FAIL: $*"
  fail=1
}

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
deb="$(find "$out" -maxdepth 1 -name 'quorvel_*.deb' | head -n1)"
[ -n "$deb" ] || {
  echo "FAIL: cpack made no quorvel_*.deb"
  ls "$out"
  exit 1
}
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for p in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libepoxy0 libpng16-16 libsqlite3-0 libbullet3.24 libstdc++6 libc6 \
  fonts-dejavu-core; do
  # Each entry is "NAME" or "NAME (>= VERSION)"; names hold regex characters (libstdc++6).
  sed -e 's/, /\n/g' <<<"$depends" | cut -d' ' -f1 | grep -qxF "$p" || problem "Depends lacks $p"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || problem "the section is not games"
files="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for f in ./usr/bin/quorvel ./usr/share/quorvel/content/build.json ./usr/share/applications/org.quorvel.Quorvel.desktop \
  ./usr/share/metainfo/org.quorvel.Quorvel.metainfo.xml ./usr/share/man/man6/quorvel.6.gz \
  ./usr/share/icons/hicolor/256x256/apps/org.quorvel.Quorvel.png; do
  grep -qxF "$f" <<<"$files" || problem "the package lacks $f"
done
if [ "$fail" -ne 0 ]; then exit 1; fi
echo "ok: $(basename "$deb")"
