#!/usr/bin/env bash
# Installs the Debian packages that are missing (with sudo when not root),
# then configures and builds the given preset. Used by ./play and ./test.
#   tools/setup.sh [PRESET [TARGET...]]   only the given targets, if any
#   tools/setup.sh --packages PRESET...   only the packages these presets need
#                                         ('test' among them: also what only ./test needs)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
packagesOnly=false
if [[ "${1:-}" == --packages ]]; then
  packagesOnly=true
  shift
  presets=("$@")
  set --
else
  presets=("${1:-release}")
  shift || true
fi
preset=${presets[0]:-release}
web=false
testing=false
for p in "${presets[@]}"; do
  [[ "$p" == web ]] && web=true
  [[ "$p" == test ]] && testing=true
done
targets=()
for t in "$@"; do targets+=(--target "$t"); done

lists=("$top/tools/debian-packages.txt")
$web && lists+=("$top/tools/debian-packages-web.txt")
$testing && lists+=("$top/tools/packages-test.txt")
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < <(cat "${lists[@]}")
# The browser tests' driver comes from npm; Debian's npm unless the machine's
# Node.js brings one.
$web && ! command -v npm > /dev/null && missing+=(npm)

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# Again whenever tests/web/package.json names a driver that isn't there.
driversMissing() {
  local name
  for name in $(sed -n 's/^ *"\([^"]*\)": *"[0-9][^"]*",\?$/\1/p' "$top/tests/web/package.json"); do
    [[ -f "$top/tests/web/node_modules/$name/package.json" ]] || return 0
  done
  return 1
}
if $web && driversMissing; then
  echo "setup: installing the browser tests' drivers (npm)" >&2
  (cd "$top/tests/web" && npm install --no-package-lock --no-audit --no-fund --loglevel=error >&2)
fi

$packagesOnly && exit 0

cd "$top"
cmake --preset "$preset" >&2
cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}" >&2
