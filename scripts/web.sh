#!/usr/bin/env bash
# The game in the browser (WebAssembly + WebGL2).
#
#   scripts/web.sh           install what is missing, build the libraries once,
#                            build the game into build-web/site/
#   scripts/web.sh serve     build, then serve build-web/site on 127.0.0.1
#   scripts/web.sh test      build, then play it in headless Chromium (web/test)
#
# Everything comes from Debian: its emscripten, and the libraries built from
# Debian's source packages (a deb-src entry for Debian's archive is added when
# none is there). The libraries are built once into a cache folder outside the
# build tree and reused: QUORVEL_WEB_CACHE, by default
# ${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-web. PORT sets the serving port (8080),
# JOBS the build jobs (all cores).
# Idempotent: what is installed or built already is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
action="${1:-build}"
case "$action" in
  build | serve | test) ;;
  *)
    echo "usage: scripts/web.sh [build|serve|test]" >&2
    exit 2
    ;;
esac

cache="${QUORVEL_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-web}"
prefix="$cache/prefix"
jobs="${JOBS:-$(nproc)}"
build="$root/build-web"
site="$build/site"

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  SUDO="none"
fi
as_root() {
  if [ "$SUDO" = none ]; then
    echo "scripts/web.sh: this step needs root: $*" >&2
    exit 1
  fi
  $SUDO "$@"
}

# --- packages --------------------------------------------------------------
packages=(emscripten python3 cmake make build-essential dpkg-dev tcl nlohmann-json3-dev libtinygltf-dev libstb-dev
  fonts-dejavu-core)
if [ "$action" = test ]; then
  packages+=(chromium)
  # A node of another origin may bring its own npm; Debian's would clash with it.
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

have_deb_src() {
  grep -rqsE '^[[:space:]]*Types:.*deb-src' /etc/apt/sources.list.d/ ||
    grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
need_update=0
if ! have_deb_src; then
  echo "Adding a deb-src entry for Debian's archive"
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  as_root tee /etc/apt/sources.list.d/quorvel-deb-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

# --- the toolchain ---------------------------------------------------------
# Debian's node does not search Debian's module folder; emscripten's packaged
# cache is read-only, so it works on a copy (EM_FROZEN_CACHE must be empty:
# any text, "0" too, counts as frozen).
export NODE_PATH=/usr/share/nodejs
export EM_CACHE="$cache/emcache"
export EM_FROZEN_CACHE=
if [ ! -f "$EM_CACHE/.copied" ]; then
  rm -rf "$EM_CACHE"
  mkdir -p "$cache"
  cp -r /usr/share/emscripten/cache "$EM_CACHE"
  chmod -R u+w "$EM_CACHE"
  touch "$EM_CACHE/.copied"
fi

# --- the libraries, from Debian's source packages --------------------------
mkdir -p "$cache/src" "$cache/stamps" "$prefix/include" "$prefix/lib"
emflags="-O2"
emcc_version="$(emcc --version | sed -n 1p)"

# Unpacks source package $1 under $cache/src and prints its folder.
unpack() {
  local pkg="$1" dir
  dir="$(find "$cache/src/$pkg" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n1)"
  if [ -z "$dir" ]; then
    rm -rf "$cache/src/$pkg"
    mkdir -p "$cache/src/$pkg"
    (cd "$cache/src/$pkg" && apt-get source -qq "$pkg" >/dev/null 2>&1) || {
      echo "scripts/web.sh: apt-get source $pkg failed" >&2
      exit 1
    }
    dir="$(find "$cache/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  fi
  echo "$dir"
}

# Configures, builds and installs a CMake project with emscripten.
em_cmake() {
  local srcdir="$1" bdir="$2"
  shift 2
  rm -rf "$bdir"
  emcmake cmake -S "$srcdir" -B "$bdir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$emflags" -DCMAKE_CXX_FLAGS="$emflags" "$@" >"$bdir.log" 2>&1 || {
    tail -n 30 "$bdir.log" >&2
    exit 1
  }
  if [ -n "${only_targets:-}" ]; then
    # shellcheck disable=SC2086 # a list of target names
    cmake --build "$bdir" -j"$jobs" --target $only_targets >>"$bdir.log" 2>&1 || {
      tail -n 30 "$bdir.log" >&2
      exit 1
    }
    return 0
  fi
  cmake --build "$bdir" -j"$jobs" >>"$bdir.log" 2>&1 && cmake --install "$bdir" >>"$bdir.log" 2>&1 || {
    tail -n 30 "$bdir.log" >&2
    exit 1
  }
}

build_zlib() {
  local s o
  s="$(unpack zlib)"
  o="$cache/obj/zlib"
  rm -rf "$o" && mkdir -p "$o"
  # Its CMake file wants the win32/ folder Debian's tarball drops: the
  # library is its top folder's C files.
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
    trees uncompr zutil; do
    emcc $emflags -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$s/$f.c" -o "$o/$f.o"
  done
  emar rcs "$prefix/lib/libz.a" "$o"/*.o
  cp "$s/zlib.h" "$s/zconf.h" "$prefix/include/"
}

build_libpng() {
  local s
  s="$(unpack libpng1.6)"
  em_cmake "$s" "$cache/obj/libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_freetype() {
  local s
  s="$(unpack freetype)"
  # Against our zlib: its own inflate copy clashes with it at link time.
  em_cmake "$s" "$cache/obj/freetype" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include"
}

# Prints the -C option that preloads web/deps/$1-checks.cmake (the results of
# the library's configure checks, web/tools/save-checks.sh) when it was made
# for this source folder ($2) and this emcc; else nothing, and CMake runs the
# checks itself.
preload_checks() {
  local file="$root/web/deps/$1-checks.cmake" key
  [ -f "$file" ] || return 0
  key="$(basename "$2") / $emcc_version"
  if grep -qxF "# key: $key" "$file"; then
    echo "-C$file"
  else
    echo "  $1: the saved configure checks are for another version; checking afresh" >&2
  fi
}

build_sdl2() {
  local s
  s="$(unpack libsdl2)"
  # Each configure check starts emcc: preloading their results saves minutes.
  # Subsystems a page has no use for are off (their checks go with them).
  em_cmake "$s" "$cache/obj/sdl2" $(preload_checks sdl2 "$s") -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}

build_sdl2_ttf() {
  local s
  s="$(unpack libsdl2-ttf)"
  em_cmake "$s" "$cache/obj/sdl2_ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
    -DSDL2_DIR="$prefix/lib/cmake/SDL2" -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" \
    -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_bullet() {
  local s b="$cache/obj/bullet" l
  s="$(unpack bullet)"
  # Only the three libraries the game links (soft bodies and inverse
  # dynamics are a fifth of Bullet's build, and it is the longest one here);
  # they and the headers are copied by hand, as its install wants them all.
  only_targets="BulletDynamics BulletCollision LinearMath" em_cmake "$s" "$b" -DUSE_DOUBLE_PRECISION=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DBUILD_BULLET3=OFF \
    -DINSTALL_LIBS=ON -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF
  for l in BulletDynamics BulletCollision LinearMath; do cp "$b/src/$l/lib$l.a" "$prefix/lib/"; done
  rm -rf "$prefix/include/bullet"
  mkdir -p "$prefix/include/bullet"
  (cd "$s/src" && find . -name '*.h' -print0 | xargs -0 cp --parents -t "$prefix/include/bullet")
}

build_sqlite() {
  local s o
  s="$(unpack sqlite3)"
  o="$cache/obj/sqlite"
  mkdir -p "$o"
  # The one-file library is made by the native build (it needs tclsh), then
  # compiled alone: no threads in the page, no extensions to load.
  if [ ! -f "$s/sqlite3.c" ]; then
    (cd "$s" && ./configure >"$o/configure.log" 2>&1 && make sqlite3.c >"$o/make.log" 2>&1) || {
      tail -n 30 "$o/make.log" "$o/configure.log" >&2 || true
      exit 1
    }
  fi
  emcc $emflags -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c "$s/sqlite3.c" -o "$o/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$o/sqlite3.o"
  cp "$s/sqlite3.h" "$prefix/include/"
}

build_headers() {
  # Header-only libraries are copied: /usr/include never goes on emcc's path.
  rm -rf "$prefix/include/nlohmann"
  cp -r /usr/include/nlohmann "$prefix/include/"
  # tinygltf includes <stb_image.h>, which Debian keeps under stb/; the
  # browser build compiles their implementations itself (Debian's own
  # libtinygltf is a native shared library).
  cp /usr/include/tiny_gltf.h /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h "$prefix/include/"
}

# What a library's build depends on: emcc's version, the flags, the recipe
# (this script's functions that build it) and, for the ones from source
# packages, the package's version as unpacked. A stamp holds it; a library
# whose stamp differs is built again.
# The source package each library comes from, and the libraries it is built
# against (their stamps go into its key: a rebuilt zlib rebuilds libpng).
declare -A source_of=([zlib]=zlib [libpng]=libpng1.6 [freetype]=freetype [sdl2]=libsdl2 [sdl2_ttf]=libsdl2-ttf
  [bullet]=bullet [sqlite]=sqlite3)
declare -A built_against=([libpng]=zlib [freetype]=zlib [sdl2_ttf]="sdl2 freetype zlib")
dep_key() {
  local d
  {
    echo "$emcc_version $emflags"
    declare -f "build_$1"
    if declare -f "build_$1" | grep -q em_cmake; then declare -f em_cmake preload_checks; fi
    if [ -n "${source_of[$1]:-}" ]; then
      find "$cache/src/${source_of[$1]}" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' 2>/dev/null
    else
      dpkg-query -W -f='${Version}\n' nlohmann-json3-dev libtinygltf-dev libstb-dev
    fi
    cat "$root/web/deps/$1-checks.cmake" 2>/dev/null || true
    for d in ${built_against[$1]:-}; do cat "$cache/stamps/$d"; done
  } | sha256sum | cut -d' ' -f1
}

# Runs build_$1 unless its stamp names the same key; the stamp is written last.
dep() {
  local name="$1" t0 key
  key="$(dep_key "$name")"
  [ "$(cat "$cache/stamps/$name" 2>/dev/null)" = "$key" ] && return 0
  t0=$SECONDS
  echo "Building $name for the web (once, into $cache)"
  "build_$name"
  echo "  $name: $((SECONDS - t0)) s"
  # Built from what is unpacked now: the key says so.
  dep_key "$name" >"$cache/stamps/$name"
}

dep headers
dep zlib
# These three only need zlib and are independent: SDL2's configure alone
# takes minutes (each check starts emcc), so they are built side by side.
pids=()
(dep sdl2) &
pids+=($!)
(dep bullet) &
pids+=($!)
(dep sqlite) &
pids+=($!)
dep libpng
dep freetype
for p in "${pids[@]}"; do wait "$p"; done
dep sdl2_ttf

# --- the game ----------------------------------------------------------------
t0=$SECONDS
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WEB_PREFIX="$prefix" \
  -DQUORVEL_TESTS=OFF -DQUORVEL_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target quorvel_web_site
echo "Built the game for the web in $((SECONDS - t0)) s: $site"

serve() {
  local port="${PORT:-8080}"
  echo "Serving $site at http://127.0.0.1:$port/ (Ctrl-C stops)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
}

case "$action" in
  serve) serve ;;
  test)
    cd "$root/web/test"
    if [ ! -d node_modules/puppeteer-core ]; then npm ci --no-audit --no-fund --silent; fi
    exec node browser-test.mjs "$site" "$build/shots"
    ;;
esac
