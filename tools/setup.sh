#!/usr/bin/env bash
# Installs the Debian packages that are missing (with sudo when not root),
# then configures and builds the given preset. Used by ./play and ./test.
# release (./play) needs only tools/packages-play.txt, web adds
# tools/packages-web.txt, and the presets with tests (ci, debug, asan) add
# tools/packages-test.txt.
#   tools/setup.sh [PRESET [TARGET...]]   only the given targets, if any
#   tools/setup.sh --packages PRESET...   only the packages these presets need
#   tools/setup.sh --browser              only what the web benchmarks and
#                                         tools/web-screenshots.mjs add to
#                                         ./play --web: Debian's chromium and
#                                         the browser driver from npm
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
packagesOnly=false
browserOnly=false
if [[ "${1:-}" == --browser ]]; then
  browserOnly=true
  packagesOnly=true
  presets=()
  set --
elif [[ "${1:-}" == --packages ]]; then
  packagesOnly=true
  shift
  presets=("$@")
  set --
else
  presets=("${1:-release}")
  shift || true
fi
preset=${presets[0]:-release}
targets=()
for t in "$@"; do targets+=(--target "$t"); done

# The game's packages for every preset; the web toolchain for the web preset;
# the test tools for the presets that build the tests (all but release).
. "$top/tools/packages.sh"
lists=("$top/tools/packages-play.txt")
web=false
tests=false
for p in "${presets[@]}"; do
  case $p in
    release) ;;
    web) web=true; lists+=("$top/tools/packages-web.txt") ;;
    *) tests=true; lists+=("$top/tools/packages-test.txt") ;;
  esac
done
# The browser tests' driver comes from npm; Debian's npm unless the machine's
# Node.js brings one.
browserTests=false
if $web && $tests; then
  browserTests=true
  command -v npm > /dev/null || lists+=(npm)
fi
if $browserOnly; then
  browserTests=true
  lists=(chromium)
  command -v npm > /dev/null || lists+=(npm)
fi
packages_install "${lists[@]}"

# Again whenever tests/web/package.json names a driver that isn't there.
driversMissing() {
  local name
  for name in $(sed -n 's/^ *"\([^"]*\)": *"[0-9][^"]*",\?$/\1/p' "$top/tests/web/package.json"); do
    [[ -f "$top/tests/web/node_modules/$name/package.json" ]] || return 0
  done
  return 1
}
if $browserTests && driversMissing; then
  echo "setup: installing the browser tests' drivers (npm)" >&2
  (cd "$top/tests/web" && npm install --no-package-lock --no-audit --no-fund --loglevel=error >&2)
fi

$packagesOnly && exit 0

cd "$top"
# Configured once: after that the build runs CMake again by itself when a
# CMake file or a globbed folder changes, so an unchanged tree says nothing
# of it. The presets file, which the build doesn't watch, configures again,
# and so does a change in what of the project's packages the machine lacks:
# CMake looks for libraries only when it configures (the scores service's
# come with ./play --web, after ./play configured the release build).
build=$top/build/$preset
stamp=$build/.configured-by-setup
lacking="lacking: $(packages_missing "$top"/tools/packages-*.txt | tr '\n' ' ')"
if [[ ! -f $build/build.ninja || ! -f $stamp || $top/CMakePresets.json -nt $stamp || $(<"$stamp") != "$lacking" ]]; then
  cmake --preset "$preset" >&2
  printf '%s' "$lacking" >"$stamp"
fi
cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}" >&2
