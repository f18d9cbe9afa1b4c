#!/usr/bin/env bash
# Without a display the window can't open: one clear line that points to
# --headless, exit status 1, and nothing of the game started. The advice
# holds: --headless plays in the same environment.
#   $1 the huemunch executable, $2 the resource folder
set -uo pipefail
exe=$1 resources=$2
source "$(dirname "$0")/support/checks.sh"
mkdir -m 700 "$work/run"

# No X, no Wayland compositor, and SDL left to pick a video driver itself;
# the runtime folder Wayland looks in empty, missing, or not a path at all
# (libwayland has its own line for those two, which must not come before the
# game's). Should a window open after all, it is not left playing unseen.
for runtime in "XDG_RUNTIME_DIR=$work/run" "-u XDG_RUNTIME_DIR" "XDG_RUNTIME_DIR=run"; do
  nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u SDL_VIDEODRIVER $runtime timeout 20)
  "${nodisplay[@]}" "$exe" --resources "$resources" --store "$work/store" >"$work/out" 2>"$work/err"
  status=$?
  [[ $status -eq 1 ]] || fail "$runtime: exit status $status, wanted 1"
  [[ $(wc -l <"$work/err") -eq 1 ]] || fail "$runtime: wanted one line on stderr: $(cat "$work/err")"
  grep -Eq '^huemunch: no display \(.+\); use --headless to run without one$' "$work/err" ||
    fail "$runtime: unclear message: $(cat "$work/err")"
  [[ ! -s "$work/out" ]] || fail "$runtime: the game started anyway: $(cat "$work/out")"
done

printf 'wait 0.5\n' | "${nodisplay[@]}" "$exe" --headless --script - \
  --resources "$resources" --store "$work/store" >/dev/null 2>"$work/headless.err"
status=$?
[[ $status -eq 0 ]] || fail "--headless without a display: status $status: $(cat "$work/headless.err")"

if ((failures)); then
  echo "--- stderr:"; cat "$work/err"
  exit 1
fi
echo "no display: $(cat "$work/err")"
