#!/usr/bin/env bash
# The web build as the Android app runs it, in Chromium with a stand-in for
# the activity (tests/android/app_page.js). Skipped (status 77) while there is
# no web build to look at.
# $1: the huemunch executable (unused: the page is the web build's).
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
site=$top/build/web/site
if [[ ! -f $site/index.html ]]; then
  echo "SKIP: no web build in $site"
  exit 77
fi

# playwright-core from npm, kept outside the tree; Debian's chromium is the browser.
modules=${HUEMUNCH_NODE_MODULES:-${XDG_CACHE_HOME:-$HOME/.cache}/huemunch/node/node_modules}
if [[ ! -f $modules/playwright-core/package.json ]]; then
  mkdir -p "$(dirname "$modules")"
  (cd "$(dirname "$modules")" && npm install --no-audit --no-fund --silent playwright-core@1) ||
    { echo "FAIL: can't install playwright-core" >&2; exit 1; }
fi
NODE_PATH=$modules timeout 120 node "$top/tests/android/app_page.js" "$site"
