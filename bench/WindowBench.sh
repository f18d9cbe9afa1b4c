#!/usr/bin/env bash
# Time per displayed frame in the desktop window: the built-in player plays
# Quick Run on a virtual X display for a while, then Escape ends the game and
# the window prints the median, 99th percentile and slowest frame of what the
# game itself spent per frame (its steps plus drawing the scene), and the
# same for each step on its own.
#
#   bench/WindowBench.sh [BUILD_DIR] [SECONDS] [FRAME] [RENDERER] [SOUND]
#     BUILD_DIR  default build/release;   SECONDS  default 30
#     FRAME      default 960x640;         RENDERER software (default) or
#                                         opengl, opengles2, ... (SDL's names)
#     SOUND      on (default): every sound played, through SDL's disk audio
#                driver into /dev/null unless SDL_AUDIODRIVER names another;
#                off: the same game with --mute
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
seconds=${2:-30}
frame=${3:-960x640}
renderer=${4:-software}
sound=${5:-on}

if [[ -z "${HUEMUNCH_ON_XVFB:-}" ]]; then
  for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null ||
      { echo "WindowBench: $tool is missing: tools/setup.sh --packages ci installs it" >&2; exit 77; }
  done
  HUEMUNCH_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 2048x2048x24" bash "$0" "$build" "$seconds" "$frame" "$renderer" "$sound"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mute=()
[[ "$sound" == off ]] && mute=(--mute)
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=${SDL_DISKAUDIOFILE:-/dev/null}
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=$renderer HUEMUNCH_FRAME_STATS=1 \
  "$build/huemunch" --frame "$frame" --store "$work/store" \
  --scene GamePlayScene --mode 1 --level 1 --autoplay "${mute[@]}" >/dev/null 2>"$work/err" &
game=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Hue Munch$' | head -1)
sleep "$seconds"
timeout 10 xdotool windowfocus --sync "$wid" key Escape || kill "$game"
wait "$game" || { echo "WindowBench: the game failed:" >&2; cat "$work/err" >&2; exit 1; }
echo "WindowBench: ${seconds} s of Quick Run at $frame, sound $sound"
grep -E '^huemunch: .* (frames, step\+draw|frame intervals|steps, each)' "$work/err"
