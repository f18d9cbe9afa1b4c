#!/usr/bin/env bash
# Builds the C libraries that the web build links -- SDL2, SDL2_image (PNG
# only), SDL2_ttf, SDL2_mixer (WAV only), FreeType, libpng and zlib -- to
# WebAssembly with Debian's emscripten, from Debian's own source packages.
#
# emscripten's ports download their sources at build time, which this
# project's machines can't do, so the sources come through apt-get source
# with a private APT configuration (the system's own sources stay untouched).
#
# The result is cached outside the build tree, in a folder keyed by the
# emscripten version, the source versions and the build recipes below, so the
# first run takes minutes and every later one a moment. Prints the prefix on
# stdout; everything else goes to stderr.
#
# Two runs at once (two builds, a build beside a test) are safe: the build
# holds a lock on the cache, so the second waits and then finds the
# libraries made; each run builds in a folder of its own; and every process
# a run starts ends with it, however it ends.
#
#   HUEMUNCH_WEB_CACHE    cache root (default: ~/.cache/huemunch/web)
#   HUEMUNCH_WEB_RECIPES  for tests: a file that redefines the build steps
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/packages.sh"
root=${HUEMUNCH_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/huemunch/web}
jobs=$(nproc)
say() { echo "web-deps: $*" >&2; }
# A command that fails ends the run (set -e): it says which.
trap 'say "failed (status $?): line $LINENO: $BASH_COMMAND"' ERR

# emscripten and apt-get source, and the native libraries whose versions
# are built (only when something is missing: a moment otherwise).
packages_install "$here/packages-play.txt" "$here/packages-web.txt"

# emcc needs Debian's node modules (acorn) on the module path.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
export EM_FROZEN_CACHE=1

# Source package -> the binary package whose installed version names the
# source version we build (the same version the native build links).
declare -A binary_of=(
  [zlib]=zlib1g-dev
  [libpng1.6]=libpng-dev
  [freetype]=libfreetype-dev
  [libsdl2]=libsdl2-dev
  [libsdl2-image]=libsdl2-image-dev
  [libsdl2-ttf]=libsdl2-ttf-dev
  [libsdl2-mixer]=libsdl2-mixer-dev
)
order=(zlib libpng1.6 freetype libsdl2 libsdl2-image libsdl2-ttf libsdl2-mixer)

installed() {
  dpkg-query -W -f='${db:Status-Abbrev}${Version}' "$1" 2>/dev/null | sed -n 's/^ii *//p'
}

declare -A version
# The key holds the recipes (the part of this script between its "recipes"
# lines), not the rest: a change to how the script runs builds nothing anew.
recipes=$({
  sed -n '/^# --- recipes/,/^# --- end of the recipes/p' "$0"
  if [[ -n ${HUEMUNCH_WEB_RECIPES:-} ]]; then cat "$HUEMUNCH_WEB_RECIPES"; fi
} | sha256sum | cut -c1-16)
if ! emcc_version=$(emcc --version 2>&1); then
  say "emcc --version failed: $emcc_version"
  exit 1
fi
key_text="emcc ${emcc_version%%$'\n'*}"$'\n'"recipes $recipes"
for src in "${order[@]}"; do
  v=$(installed "${binary_of[$src]}") || v=""
  if [[ -z "$v" ]]; then
    say "${binary_of[$src]} is not installed (tools/setup.sh web installs it)"
    exit 1
  fi
  version[$src]=$v
  key_text+=$'\n'"$src $v"
done
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-12)
prefix=$root/deps-$key
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

# One build at a time per cache: a run that finds another building waits for
# it, then takes what it made.
mkdir -p "$root"
exec 9>"$root/.lock"
if ! flock -n 9; then
  say "another run is building the web libraries; waiting for it"
  flock 9
fi
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

# Every job below runs in a process group of its own (job control on while
# it starts), and the main line only waits for them, so a signal reaches the
# trap at once, and the trap ends each group whole: the compilers and the
# CMake runs a job started too, not only its shell.
jobs_running=()
end_jobs() {
  local pid
  for pid in "${jobs_running[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  jobs_running=()
}
spawn() { # command... -> a job in its own group; its pid in $REPLY
  set -m
  "$@" &
  REPLY=$!
  set +m
  jobs_running+=("$REPLY")
}
finish() { # pid: waits for that job, and forgets it once done
  local pid=$1 status=0 kept=() p
  wait "$pid" || status=$?
  for p in "${jobs_running[@]}"; do [[ $p == "$pid" ]] || kept+=("$p"); done
  jobs_running=("${kept[@]}")
  return "$status"
}
work=$(mktemp -d "$root/work-$key.XXXXXX")
trap 'end_jobs; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

say "building the web libraries into $prefix (once; takes a few minutes)"
rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include"

# --- Sources through a private APT configuration -------------------------
apt_dir=$root/apt
mkdir -p "$apt_dir/sources.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
debian_sources "$codename" deb-src > "$apt_dir/sources.d/deb-src.sources"
apt_opts=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
)
[[ $(id -u) -eq 0 ]] && apt_opts+=(-o "APT::Sandbox::User=root")
read_sources() {
  say "reading the source package lists"
  apt-get "${apt_opts[@]}" -qq update >&2
}

fetch() { # source-package version -> unpacked folder on stdout
  local src=$1 v=$2 dir
  dir=$work/src-$src
  mkdir -p "$dir"
  if ! (cd "$dir" && apt-get "${apt_opts[@]}" -qq source "$src=$v" >"$work/$src.source.log" 2>&1); then
    # The security archive's sources can lag behind its binaries: build the
    # release's version instead. apt's own "E: Can not find version" is no
    # error of this build, so it is told in our words, not as apt's.
    say "$src: the source of $v is not in the archive (yet); building the release's version instead"
    rm -rf "${dir:?}"/*
    if ! (cd "$dir" && apt-get "${apt_opts[@]}" -qq -t "$codename" source "$src" >"$work/$src.source.log" 2>&1); then
      cat "$work/$src.source.log" >&2
      return 1
    fi
    echo "$src: built the release's $(basename "$(ls "$dir"/*.dsc)" .dsc), the source of $v being missing" \
      >> "$work/fallbacks.txt"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# --- recipes: how each library is built ------------------------------------
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
# Small rather than fast: the page downloads every byte, and the game asks
# little of these libraries per frame. Kept as LLVM bitcode (-flto), so that
# the game's link optimises them with its own code and drops what it never
# calls. The working folder's path is mapped away, so that the file names
# SDL's assertions carry are the same on every machine and the builder's home
# never reaches a player.
cflags="-Oz -flto -ffile-prefix-map=$work/="
cmake_common=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_FLAGS_RELEASE="$cflags -DNDEBUG"
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_FIND_ROOT_PATH="$prefix"
  -DCMAKE_PREFIX_PATH="$prefix"
  -DBUILD_SHARED_LIBS=OFF
)

# zlib and libpng are small and plain C: compiled directly, which is faster
# and surer than their own build systems under emscripten.
build_zlib() {
  local s
  s=$(fetch zlib "${version[zlib]}")
  local objs=()
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    emcc $cflags -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$s/$f.c" -o "$work/z-$f.o"
    objs+=("$work/z-$f.o")
  done
  emar rcs "$prefix/lib/libz.a" "${objs[@]}"
  cp "$s/zlib.h" "$s/zconf.h" "$prefix/include/"
}

build_png() {
  local s
  s=$(fetch libpng1.6 "${version[libpng1.6]}")
  cp "$s/scripts/pnglibconf.h.prebuilt" "$s/pnglibconf.h"
  local objs=()
  for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite pngwtran pngwutil; do
    emcc $cflags -I"$prefix/include" -I"$s" -c "$s/$f.c" -o "$work/png-$f.o"
    objs+=("$work/png-$f.o")
  done
  emar rcs "$prefix/lib/libpng16.a" "${objs[@]}"
  ln -sf libpng16.a "$prefix/lib/libpng.a"
  mkdir -p "$prefix/include/libpng16"
  cp "$s/png.h" "$s/pngconf.h" "$s/pnglibconf.h" "$prefix/include/"
  cp "$s/png.h" "$s/pngconf.h" "$s/pnglibconf.h" "$prefix/include/libpng16/"
}

cmake_build() { # name source-dir extra-args...
  local name=$1 s=$2
  shift 2
  emcmake cmake -S "$s" -B "$work/build-$name" "${cmake_common[@]}" "$@" > "$work/$name.configure.log" 2>&1 ||
    { cat "$work/$name.configure.log" >&2; return 1; }
  cmake --build "$work/build-$name" -j "$jobs" > "$work/$name.build.log" 2>&1 ||
    { tail -n 60 "$work/$name.build.log" >&2; return 1; }
  cmake --install "$work/build-$name" > /dev/null
}

build_freetype() {
  local s
  s=$(fetch freetype "${version[freetype]}")
  # Only what the game's TrueType font needs; the other drivers and renderers
  # would be a third of the page's code. The font is hinted, and SDL2_ttf
  # asks for its own (bytecode) hinting, which is what draws it on the
  # desktop too: the autohinter never runs for it, so it stays out.
  cat > "$s/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
  # What the font doesn't have or the game never asks for, the rest being
  # as on the desktop, so the glyphs come out the same: glyph names (the
  # Adobe list and the standard Macintosh names serve fonts without a
  # character map and FT_Get_Glyph_Name), embedded bitmaps, colour layers
  # and SVG glyphs, variable fonts, compressed (gzip, LZW, WOFF) and
  # Macintosh resource-fork font files, fonts loaded piece by piece, the
  # name table's lookup, settings from the environment, and the character
  # maps other than formats 4 and 12 (Unicode's). Together they were half of
  # the text library's bytes. A font added to assets/fonts that has any of
  # these draws differently on the page: the pixel tests compare it with the
  # desktop's.
  local off
  for off in FT_CONFIG_OPTION_POSTSCRIPT_NAMES TT_CONFIG_OPTION_POSTSCRIPT_NAMES FT_CONFIG_OPTION_ADOBE_GLYPH_LIST \
      TT_CONFIG_OPTION_EMBEDDED_BITMAPS TT_CONFIG_OPTION_COLOR_LAYERS FT_CONFIG_OPTION_SVG TT_CONFIG_OPTION_BDF \
      TT_CONFIG_OPTION_GX_VAR_SUPPORT FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_USE_ZLIB FT_CONFIG_OPTION_MAC_FONTS \
      FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK FT_CONFIG_OPTION_INCREMENTAL TT_CONFIG_OPTION_SFNT_NAMES \
      FT_CONFIG_OPTION_ENVIRONMENT_PROPERTIES TT_CONFIG_CMAP_FORMAT_0 TT_CONFIG_CMAP_FORMAT_2 TT_CONFIG_CMAP_FORMAT_6 \
      TT_CONFIG_CMAP_FORMAT_8 TT_CONFIG_CMAP_FORMAT_10 TT_CONFIG_CMAP_FORMAT_13 TT_CONFIG_CMAP_FORMAT_14; do
    sed -i "s|^#define $off\\b|/* & */|" "$s/include/freetype/config/ftoption.h"
  done
  cmake_build freetype "$s" \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_sdl2() {
  # A page has no joysticks, haptics, sensors or battery for the game, and
  # the game asks SDL for no folders, locales or URLs. SDL's own character
  # set conversion (UTF-8, UTF-16, UTF-32, Latin-1) does without the C
  # library's iconv and its tables of East Asian encodings. No YUV video
  # formats (the game makes no such textures) and no run-length encoded
  # surfaces: SDL's software renderer asks for them only for opaque
  # textures, where they never apply without a colour key, and nothing in
  # the game or its libraries sets one with SDL_RLEACCEL.
  cmake_build sdl2 "$(fetch libsdl2 "${version[libsdl2]}")" \
    -DCMAKE_C_FLAGS_RELEASE="$cflags -DNDEBUG -DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0" \
    -DSDL_SYSTEM_ICONV=OFF \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_FILESYSTEM=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF
}

build_image() {
  cmake_build sdl2-image "$(fetch libsdl2-image "${version[libsdl2-image]}")" \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF \
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF \
    -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
    -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
    -DSDL2IMAGE_XV=OFF \
    -DPNG_PNG_INCLUDE_DIR="$prefix/include" -DPNG_LIBRARY="$prefix/lib/libpng16.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
}

build_ttf() {
  cmake_build sdl2-ttf "$(fetch libsdl2-ttf "${version[libsdl2-ttf]}")" \
    -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
    -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2" -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a"
}

build_mixer() {
  # Sound effects load through Mix_LoadWAV, which reads WAV files with SDL's
  # own reader; streaming WAV music (and with it the ID3 tag reader that
  # would pull in iconv) is left out.
  cmake_build sdl2-mixer "$(fetch libsdl2-mixer "${version[libsdl2-mixer]}")" \
    -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_WAVE=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF \
    -DSDL2MIXER_WAVPACK=OFF
}

# --- end of the recipes --------------------------------------------------------

# A test's stand-in for the steps above (read_sources, build_*), which
# redefines them.
if [[ -n ${HUEMUNCH_WEB_RECIPES:-} ]]; then
  . "$HUEMUNCH_WEB_RECIPES"
fi

# A line as each library starts and as it is done, so that the minutes of a
# first run show where they go.
step() { # library build-function
  local name=$1 began=$SECONDS
  say "$name: building"
  "$2"
  say "$name: done ($((SECONDS - began)) s)"
}

# SDL2's configure is the long pole: it runs beside the small libraries.
start=$SECONDS
read_sources
small() { step zlib build_zlib; step libpng build_png; step FreeType build_freetype; }
spawn step SDL2 build_sdl2; sdl_pid=$REPLY
spawn small; small_pid=$REPLY
finish "$small_pid"
finish "$sdl_pid"
spawn step SDL2_image build_image; image_pid=$REPLY
spawn step SDL2_ttf build_ttf; ttf_pid=$REPLY
spawn step SDL2_mixer build_mixer; mixer_pid=$REPLY
finish "$mixer_pid"
finish "$image_pid"
finish "$ttf_pid"

{
  printf '%s\n' "$key_text"
  if [[ -f "$work/fallbacks.txt" ]]; then cat "$work/fallbacks.txt"; fi
} > "$prefix/versions.txt"
touch "$prefix/.complete"
say "done in $((SECONDS - start)) s"
echo "$prefix"
