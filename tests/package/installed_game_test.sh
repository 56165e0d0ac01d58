#!/usr/bin/env bash
# Installs the build into a staging folder laid out as the .deb is (DESTDIR,
# prefix /usr), checks that everything a desktop looks for is where it looks,
# and nothing else, then plays the installed game headless: it must read the
# content installed beside it, not the source tree's, so the staged copy is
# marked first and the mark must show in the menu.
# Usage: installed_game_test.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
fail=0
problem() {
  echo "FAIL: $*"
  fail=1
}

DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$stage/install.log"
root="$stage/usr"
id=org.quorvel.Quorvel

expected=(bin/quorvel lib/quorvel/libquorvel_front.so share/quorvel/content/build.json share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml share/icons/hicolor/scalable/apps/$id.svg share/man/man6/quorvel.6.gz)
for s in 16 24 32 48 64 128 256 512; do expected+=("share/icons/hicolor/${s}x${s}/apps/$id.png"); done
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || problem "not installed: $f"
done
[ -x "$root/bin/quorvel" ] || problem "bin/quorvel is not executable"
# Nothing beyond the game: no test, benchmark or library files.
while IFS= read -r f; do
  case "${f#"$root"/}" in
    bin/quorvel | lib/quorvel/libquorvel_front.so | share/quorvel/content/* | share/applications/$id.desktop | share/metainfo/$id.metainfo.xml | \
      share/icons/hicolor/*/apps/$id.* | share/man/man6/quorvel.6.gz) ;;
    *) problem "installed but not part of the game: ${f#"$root"/}" ;;
  esac
done < <(find "$stage" -type f ! -name install.log)
# The desktop entry's icon and command are the installed ones.
grep -qx "Icon=$id" "$root/share/applications/$id.desktop" || problem "the desktop entry names another icon"
grep -qx "Exec=quorvel" "$root/share/applications/$id.desktop" || problem "the desktop entry runs another command"
# The installed content is the source's.
diff -r "$(dirname "$0")/../../content" "$root/share/quorvel/content" >/dev/null ||
  problem "the installed content differs from content/"

out="$("$root/bin/quorvel" --version)"
[ "$out" = "quorvel $version" ] || problem "--version printed '$out', not 'quorvel $version'"

menu="$root/share/quorvel/content/scenes/MainMenu.json"
sed -i 's/"text": "CITY PARKING"/"text": "CITY PARKING (installed)"/' "$menu"
grep -q 'CITY PARKING (installed)' "$menu" || problem "the mode 1 subtitle to mark is no longer in MainMenu.json"
printf 'load MainMenu\nframes 5\nget @Subtitle:text\n' >"$stage/menu.qvs"
out="$(cd / && "$root/bin/quorvel" --headless --script "$stage/menu.qvs" --data-dir "$stage/data" 2>&1)" ||
  problem "the installed game failed headless: $out"
grep -qF '"value":"CITY PARKING (installed)"' <<<"$out" ||
  problem "the installed game did not read its installed content: $out"
[ -f "$stage/data/prefs.db" ] || problem "the installed game kept no progress in its --data-dir"
# A window run opens the window's module installed beside the game (whether a
# display is there to show the window or not).
out="$(cd / && "$root/bin/quorvel" --script "$stage/menu.qvs" --data-dir "$stage/data" --size 320x240 2>&1)" || true
grep -qF "cannot load the window's front end" <<<"$out" && problem "the installed game did not find its window: $out"

if [ "$fail" -ne 0 ]; then exit 1; fi
echo "ok: installed under a staging /usr, and the installed game plays its installed content"
