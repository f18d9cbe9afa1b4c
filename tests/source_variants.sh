#!/usr/bin/env bash
# The game's sources keep to the two rules the build relies on
# (docs/CONTRIBUTING.md, "The layers" and "Native and web variants"):
# - no file asks which build it is in: a variant is a file in a native/,
#   web/, web/browser/ or web/node/ folder, never an #if on the compiler;
# - an #include names its header by its layer's folder ("app/GameState.h"),
#   never by a path climbing out of the including file's folder, which
#   would reach any layer past the include roots that hold the layers apart.
# $1, $2 (the executable and the resources) are not used.
set -u
source "$(dirname "$0")/support/checks.sh"
src=$(cd "$(dirname "$0")/../src" && pwd)

if asked=$(grep -rnE '^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(__EMSCRIPTEN__|EMSCRIPTEN|HUEMUNCH_PAGE)\b' "$src"); then
  fail "a file asks which build it is in; put each build's part in its variant folder instead:
${asked//$src\//src/}"
fi
if climbing=$(grep -rnE '^\s*#\s*include\s*"[^"]*\.\./' "$src"); then
  fail "an #include climbs out of its folder; name the header by its layer's folder instead:
${climbing//$src\//src/}"
fi
((failures)) && exit 1
exit 0
