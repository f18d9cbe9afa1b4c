#!/usr/bin/env bash
# Installs the Debian packages that are missing (with sudo when not root),
# then configures and builds the given preset. Used by ./play and ./test.
#   tools/setup.sh [PRESET [TARGET...]]   only the given targets, if any
#   tools/setup.sh --packages PRESET...   only the packages these presets need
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
for p in "${presets[@]}"; do [[ "$p" == web ]] && web=true; done
targets=()
for t in "$@"; do targets+=(--target "$t"); done

lists=("$top/tools/debian-packages.txt")
$web && lists+=("$top/tools/debian-packages-web.txt")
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

if $web && [[ ! -f "$top/tests/web/node_modules/playwright-core/package.json" ]]; then
  echo "setup: installing the browser tests' driver (npm)" >&2
  (cd "$top/tests/web" && npm install --no-package-lock --no-audit --no-fund --loglevel=error >&2)
fi

$packagesOnly && exit 0

cd "$top"
cmake --preset "$preset" >&2
cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}" >&2
