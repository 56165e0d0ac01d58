#!/usr/bin/env bash
# The desktop entry and the AppStream metadata pass the validators the
# desktops' own tools use, and name the version the game prints.
# Usage: desktop_metadata_test.sh PACKAGING_DIR VERSION
set -euo pipefail
dir="$1"
version="$2"
id=org.quorvel.Quorvel
fail=0
problem() {
  echo "FAIL: $*"
  fail=1
}

desktop-file-validate "$dir/$id.desktop" || problem "desktop-file-validate rejects $id.desktop"
appstreamcli validate --no-net --explain "$dir/$id.metainfo.xml" || problem "appstreamcli rejects $id.metainfo.xml"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$dir/$id.metainfo.xml" ||
  problem "the metadata does not launch $id.desktop"
newest="$(grep -oE '<release version="[^"]+"' "$dir/$id.metainfo.xml" | head -n1 | cut -d'"' -f2)"
[ "$newest" = "$version" ] || problem "the metadata's newest release is '$newest', the game is $version"
grep -qE "^\.TH QUORVEL 6 \"[^\"]*\" \"quorvel $version\"" "$dir/quorvel.6" ||
  problem "the manual page's heading does not name quorvel $version"
if [ "$fail" -ne 0 ]; then exit 1; fi
echo "ok: the desktop entry and the metadata are valid for $version"
