#!/usr/bin/env bash
# Builds Crumblo for the browser (WebAssembly + WebGL 2) into build-web/:
# index.html, crumblo.js, crumblo.wasm, crumblo.data.
#
#   scripts/web.sh                 install what is missing, build
#   scripts/web.sh --serve PORT    ... and serve it on 127.0.0.1:PORT
#
# The libraries the game links (SDL2 with its emscripten backend, SDL2_mixer
# with WAV only, Bullet, SQLite) are built once from Debian's own source
# packages into build-web/deps/, and kept there: a second run only builds the
# game. Remove build-web/deps/ to build them again.
#
# Environment: CRUMBLO_WEB_BUILD (the output folder, default build-web),
# CRUMBLO_JOBS (parallel compiles, default the cores up to 6), CRUMBLO_NATIVE
# (the native game that draws the icons, default build/crumblo, built when
# missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${CRUMBLO_WEB_BUILD:-$root/build-web}
deps=$out/deps
cores=$(nproc)
jobs=${CRUMBLO_JOBS:-$((cores < 6 ? cores : 6))}
serve_port=

while [ $# -gt 0 ]; do
  case "$1" in
    --serve) serve_port=${2:?--serve needs a port}; shift 2 ;;
    --serve=*) serve_port=${1#--serve=}; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
if [ -n "$serve_port" ] && ! [[ "$serve_port" =~ ^[0-9]+$ ]]; then
  echo "web.sh: --serve needs a port number, not '$serve_port'" >&2; exit 2
fi

say() { echo "web.sh: $*" >&2; }

# --- what the build needs from Debian ----------------------------------------
# emscripten and its node modules, chromium for the browser tests, dpkg-dev to
# unpack source packages, tcl to make SQLite's amalgamation, and the
# header-only libraries the native build uses too.
packages=(
  emscripten node-acorn chromium dpkg-dev tcl make cmake ninja-build g++ python3
  nlohmann-json3-dev libglm-dev libstb-dev fonts-dejavu-core xz-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- emscripten's environment --------------------------------------------------
# Debian's emcc needs its node modules on NODE_PATH (the machine's node may not
# search Debian's folder), and a cache it may write to: Debian's own is frozen.
acorn=$(dpkg -L node-acorn | grep -m1 '/acorn/package.json$' || true)
[ -n "$acorn" ] || acorn=$(dpkg -L node-acorn | grep -m1 '/acorn$')
export NODE_PATH=$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH}
em_root=/usr/share/emscripten
mkdir -p "$deps"
if [ ! -f "$deps/emcache/.complete" ]; then
  say "copying emscripten's cache into $deps/emcache"
  rm -rf "$deps/emcache"
  cp -a --reflink=auto "$em_root/cache" "$deps/emcache"
  touch "$deps/emcache/.complete"
fi
sed -e 's/^FROZEN_CACHE *=.*/FROZEN_CACHE = False/' "$em_root/.emscripten" > "$deps/emscripten.config"
printf "\nCACHE = '%s'\n" "$deps/emcache" >> "$deps/emscripten.config"
export EM_CONFIG=$deps/emscripten.config
# Never fetch ports: every library comes from the prefix below.
unset EMCC_LOCAL_PORTS
emflags=(-O2)

# --- the libraries, from Debian's source packages -----------------------------
# apt-get source needs deb-src entries: they are the machine's own deb entries
# with the type changed, in a private apt state under the build folder, so the
# machine's apt configuration is never touched. It all goes once the sources
# are unpacked.
fetch_sources() {
  local work=$deps/src
  [ -f "$work/.complete" ] && return 0
  rm -rf "$work"; mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
  local list=$work/apt/deb-src.sources
  : > "$list"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >> "$list"; echo >> "$list"
  done
  local oneline=$work/apt/deb-src.list
  : > "$oneline"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$oneline"
  done
  local apt=(apt-get -qq -o "Dir::Etc::SourceParts=$work/apt/parts" -o "Dir::State::Lists=$work/apt/lists"
             -o "Dir::Cache=$work/apt/cache" -o "APT::Sandbox::User=$(id -un)")
  mkdir -p "$work/apt/parts"
  cp "$list" "$work/apt/parts/deb-src.sources"
  [ -s "$oneline" ] && cp "$oneline" "$work/apt/parts/deb-src.list"
  say "fetching the source packages of SDL2, SDL2_mixer, Bullet and SQLite"
  # An entry without sources (a vendor's binary-only repository) fails its
  # part of the update; Debian's are what counts, and apt-get source says so
  # when they are missing.
  "${apt[@]}" -o "Dir::Etc::SourceList=/dev/null" update || say "some deb-src entries have no sources; going on"
  (cd "$work" && "${apt[@]}" -o "Dir::Etc::SourceList=/dev/null" source libsdl2 libsdl2-mixer bullet sqlite3 >/dev/null)
  rm -rf "$work/apt" "$work"/*.tar.* "$work"/*.dsc
  touch "$work/.complete"
}

src_dir() { find "$deps/src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n1; }

# emcmake_configure NAME SOURCE [CMAKE OPTIONS...]: a release build of a
# library's own CMake project in $deps/build/NAME, installing into $deps.
emcmake_configure() {
  local name=$1 s=$2; shift 2
  say "building $name ($(basename "$s"))"
  rm -rf "$deps/build/$name"
  emcmake cmake -S "$s" -B "$deps/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" "$@" >/dev/null
}

build_sdl2() {
  [ -f "$deps/lib/libSDL2.a" ] && return 0
  emcmake_configure sdl2 "$(src_dir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF
  cmake --build "$deps/build/sdl2" -j "$jobs" >/dev/null
  cmake --install "$deps/build/sdl2" >/dev/null
}

# SDL2_mixer with the WAV (and AIFF/VOC) loaders only: the game plays WAV clips.
build_mixer() {
  [ -f "$deps/lib/libSDL2_mixer.a" ] && return 0
  local s; s=$(src_dir libsdl2-mixer)
  say "building SDL2_mixer ($(basename "$s"), WAV only)"
  local b=$deps/build/mixer
  rm -rf "$b"; mkdir -p "$b"
  local objs=() c
  for c in mixer.c music.c utils.c effect_position.c effect_stereoreverse.c effects_internal.c \
           codecs/music_wav.c codecs/load_aiff.c codecs/load_voc.c codecs/mp3utils.c; do
    emcc "${emflags[@]}" -DMUSIC_WAV -I"$deps/include/SDL2" -I"$s/include" -I"$s/src" -I"$s/src/codecs" \
      -c "$s/src/$c" -o "$b/$(basename "$c" .c).o"
    objs+=("$b/$(basename "$c" .c).o")
  done
  emar rcs "$deps/lib/libSDL2_mixer.a" "${objs[@]}"
  cp "$s/include/SDL_mixer.h" "$deps/include/SDL2/"
}

build_bullet() {
  [ -f "$deps/lib/libBulletDynamics.a" ] && return 0
  local s; s=$(src_dir bullet)
  emcmake_configure bullet "$s" -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_PYBULLET=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=ON -DINSTALL_CMAKE_FILES=OFF \
    -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF
  cmake --build "$deps/build/bullet" -j "$((jobs > 2 ? jobs - 1 : jobs))" \
    --target BulletDynamics BulletCollision LinearMath >/dev/null
  mkdir -p "$deps/lib" "$deps/include/bullet"
  find "$deps/build/bullet" -name 'lib*.a' \( -name 'libBulletDynamics*' -o -name 'libBulletCollision*' \
    -o -name 'libLinearMath*' \) -exec cp {} "$deps/lib/" \;
  (cd "$s/src" && find . -name '*.h' -exec cp --parents {} "$deps/include/bullet/" \;)
}

# SQLite's amalgamation, made from the full source tree with its own tool, and
# compiled single-threaded: the page has one thread.
build_sqlite() {
  [ -f "$deps/lib/libsqlite3.a" ] && return 0
  local s; s=$(src_dir sqlite3)
  say "building SQLite ($(basename "$s"))"
  local b=$deps/build/sqlite
  rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && "$s/configure" -q --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  emcc "${emflags[@]}" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
    -c "$b/sqlite3.c" -o "$b/sqlite3.o"
  emar rcs "$deps/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$deps/include/"
}

# The sound clips and other made content come from tools that run on the
# building machine, so they are built with its own compiler.
build_host_tools() {
  local t=$deps/host
  mkdir -p "$t"
  if [ ! -x "$t/sfx_synth" ] || [ -n "$(find "$root/tools/sfx_synth" -newer "$t/sfx_synth" -print -quit)" ]; then
    say "building the sound synthesizer for this machine"
    g++ -std=c++20 -O2 -ffp-contract=off -I"$root" "$root/tools/sfx_synth/main.cpp" \
      "$root/tools/sfx_synth/synth.cpp" -o "$t/sfx_synth"
  fi
}

started=$SECONDS
fetch_sources
mkdir -p "$deps/lib" "$deps/include/native"
# The header-only libraries, each alone: adding the system's include folder
# would bring glibc's headers in over emscripten's.
for h in nlohmann glm stb; do
  [ -e "/usr/include/$h" ] || { echo "web.sh: /usr/include/$h is missing" >&2; exit 1; }
  ln -sfn "/usr/include/$h" "$deps/include/native/$h"
done
build_sdl2
# SQLite is one long compile: it runs beside Bullet's many short ones.
build_sqlite &
sqlite_pid=$!
build_bullet
build_mixer
wait $sqlite_pid
build_host_tools

libraries_took=$((SECONDS - started))

# --- the game --------------------------------------------------------------------
say "building the game"
emcmake cmake -S "$root" -B "$out/game" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCRUMBLO_WEB_PREFIX="$deps" -DCRUMBLO_HOST_SFX_SYNTH="$deps/host/sfx_synth" \
  -DCRUMBLO_WEB_OUT="$out" -DCRUMBLO_BENCH=OFF -DCRUMBLO_WERROR=ON >/dev/null
cmake --build "$out/game" -j "$jobs"
# The page's other files: the manifest, the service worker with the list of
# the build's files, and the icons, which the native game draws from its own
# hammer: it is built first (in build/) where there is none yet.
if [ -x "$root/web/package.sh" ]; then
  native=${CRUMBLO_NATIVE:-$root/build/crumblo}
  if [ ! -x "$native" ]; then
    say "building the native game, which draws the page's icons"
    "$root/scripts/install-deps.sh"
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build" -j "$jobs" --target crumblo
    native=$root/build/crumblo
  fi
  "$root/web/package.sh" "$out" "$native"
fi
say "built $out/index.html (libraries $libraries_took s, game and page $((SECONDS - started - libraries_took)) s)"

if [ -n "$serve_port" ]; then
  say "serving $out on http://127.0.0.1:$serve_port/"
  exec python3 "$root/scripts/web_serve.py" "$out" "$serve_port"
fi
