#!/usr/bin/env bash
# Builds the desktop package: a Release build installed under /usr, packed
# by CPack into build-package/quorvel_VERSION_ARCH.deb (cmake/Package.cmake).
#
#   scripts/package.sh           build the .deb
#   scripts/package.sh install   build it, then install it with apt (root or sudo)
#
# The package's dependencies are the Debian packages of the libraries the
# game links (dpkg-shlibdeps), so apt installs them with it.
set -euo pipefail
cd "$(dirname "$0")/.."
action="${1:-build}"
case "$action" in
  build | install) ;;
  *)
    echo "usage: scripts/package.sh [build|install]" >&2
    exit 2
    ;;
esac
bash scripts/install-deps.sh
build=build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUORVEL_TESTS=OFF \
  -DQUORVEL_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build"/quorvel_*.deb | head -n1)"
echo "Built $deb"
dpkg-deb -f "$deb" Package Version Depends
if [ "$action" = install ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y "./$deb"
fi
