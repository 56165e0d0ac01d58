#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test (clang
# and libFuzzer for the fuzz targets of scripts/fuzz.sh among them).
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libbullet-dev libsdl2-dev libsdl2-ttf-dev libepoxy-dev libpng-dev
  libsqlite3-dev nlohmann-json3-dev libtinygltf-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  libgl1 libgl1-mesa-dri
  xvfb xauth
  python3
  dpkg-dev desktop-file-utils appstream
  clang libfuzzer-14-dev libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
