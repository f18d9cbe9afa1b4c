#!/usr/bin/env bash
# The desktop window end to end on a virtual X display, driven like a player:
# the window's size, that it shows the game, that clicks reach the game as
# touches at the right place (also after a resize), hiding and showing the
# window, and both ways out (Escape, and a close request) with status 0.
#   $1 the huemunch executable, $2 the resource folder
set -uo pipefail
exe=$1 resources=$2

xvfb_screen=1600x1024 xvfb_tools="xvfb-run xdotool jq"
source "$(dirname "$0")/support/window.sh"

# start NAME ARGS...: runs the game with its snapshots in $work/NAME.jsonl;
# sets $game (pid) and $wid (window).
start() {
  local name=$1
  shift
  snaps=$work/$name.jsonl
  HUEMUNCH_WINDOW_SNAPSHOTS=$snaps HUEMUNCH_WINDOW_SHOT=$work/$name.bmp \
    "$exe" --resources "$resources" --store "$work/$name.store" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  game=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Hue Munch$' | head -1)
  if [[ -z "$wid" ]]; then
    echo "FAIL: no window appeared"; cat "$work/$name.err"; exit 1
  fi
  wait_lines 1
}


# last FILTER: the jq filter's value in the newest snapshot, compact (strings
# without their quotes).
last() { tail -n 1 "$snaps" | jq -rc "$1"; }

# press/release X Y: the left button at window pixel X, Y; each waits for
# the snapshot that follows the touch reaching the game.
press() {
  local n; n=$(lines)
  timeout 10 xdotool mousemove --window "$wid" "$1" "$2" mousedown 1
  wait_lines $((n + 1))
}
release() {
  local n; n=$(lines)
  timeout 10 xdotool mouseup 1
  wait_lines $((n + 1))
}
# The monster's picture and tag: the last node showing a monster picture.
monster() {
  last '[.. | objects | select((.picture? // "") | test("^monster-[0-9][.]png$"))]
        | last | "\(.picture) \(.tag)"'
}
expect_monster() {  # TAG WHY
  local want="monster-$1.png $1" got
  got=$(monster)
  [[ "$got" == "$want" ]] || fail "$2: monster is '$got', wanted '$want'"
}

# --- the main menu in an 800 x 600 window ------------------------------------
start menu --frame 800x600
geometry=$(xdotool getwindowgeometry "$wid" | grep -o 'Geometry: [0-9x]*')
[[ "$geometry" == "Geometry: 800x600" ]] || fail "window size: $geometry"
[[ $(last .view.frame) == '[800,600]' ]] || fail "the game's frame: $(last .view.frame)"
[[ $(last .view.folder) == hd1 ]] || fail "resource folder for 600 pixels high"
grep -qx 'In HD1' "$work/menu.out" || fail "start-up's diagnostic line: $(cat "$work/menu.out")"

# The first frame as drawn: many colours and mostly not black. The BMP's
# pixels start at the offset in bytes 10-13 of its header.
shot=$work/menu.bmp
if [[ -s "$shot" ]]; then
  offset=$(od -An -tu4 -j 10 -N 4 "$shot" | tr -d ' ')
  read -r distinct lit < <(od -An -v -tu1 -j "$offset" "$shot" | tr -s ' ' '\n' | awk '
    NF { seen[$1] = 1; n++; if ($1 > 16) lit++ }
    END { c = 0; for (v in seen) c++; printf "%d %d\n", c, 100 * lit / n }')
  ((distinct >= 64 && lit >= 50)) || fail "the window looks blank: $distinct byte values, $lit% lit"
else
  fail "no picture of the first frame: $(cat "$work/menu.err")"
fi

# Play is the upper button, its drawing a little above the middle (y 163 to
# 211 of 320): a touch there (y from the top) opens mode selection, so both
# axes map right.
press 400 250
release
[[ $(last .scene) == MainPlayScene ]] || fail "clicking Play: $(last .scene)"

timeout 10 xdotool windowfocus --sync "$wid" key Escape
finish 0 "Escape"

# --- a window wider than 16:9 -----------------------------------------------------
# The game shows in the middle 888 x 500 (306 pixels in); the rest shows the
# background's night sky and hills rather than black, and a click lands where
# the picture shows it.
start wide --frame 1500x500
[[ $(last .view.frame) == '[888,500]' ]] || fail "wide frame: $(last .view.frame)"
[[ $(last .view.screen) == '[1500,500]' ]] || fail "wide screen: $(last .view.screen)"
shot=$work/wide.bmp
if [[ -s "$shot" ]]; then
  offset=$(od -An -tu4 -j 10 -N 4 "$shot" | tr -d ' ')
  # pixel X Y: the sum of its three colours (the BMP is 1500 wide, 32 bits a
  # pixel, bottom row first).
  pixel() { od -An -tu1 -j $((offset + ((499 - $2) * 1500 + $1) * 4)) -N 3 "$shot" | awk '{ print $1 + $2 + $3 }'; }
  for x in 0 300 1199 1499; do
    (($(pixel $x 250) > 0)) || fail "wide window: column $x is black, not the background"
  done
  (($(pixel 306 50) > 0 && $(pixel 1193 50) > 0)) || fail "wide window: the frame's edges are dark"
else
  fail "no picture of the wide window's first frame: $(cat "$work/wide.err")"
fi
read -r px py < <(tail -n 1 "$snaps" | jq -r '.. | objects | select(.kind == "button" and .picture == "play.png")
                   | "\(306 + .wx * 1.85 | round) \(500 - (.wy - 24.8649) * 1.85 | round)"')
press "${px:-0}" "${py:-0}"
release
[[ $(last .scene) == MainPlayScene ]] || fail "clicking Play in the wide window at $px, $py"
timeout 10 xdotool windowfocus --sync "$wid" key Escape
finish 0 "Escape from the wide window"

# --- the monster follows the mouse button ------------------------------------
start classic --frame 800x600 --scene ClassicPlay
expect_monster 1 "at the start"
# The centre line is pixel 400 of 800 (the design area's x = 240).
press 390 300; expect_monster 2 "button down just left of the centre"
release;       expect_monster 1 "button up"
press 410 300; expect_monster 3 "button down just right of the centre"
timeout 10 xdotool mousemove --window "$wid" 100 300
release;       expect_monster 1 "button up after a drag to the left"

# A resize refits the design area to the new frame; the pictures stay the
# ones start-up chose (480 high would have chosen sd).
n=$(lines)
timeout 10 xdotool windowsize "$wid" 640 480
wait_lines $((n + 1))
[[ $(last .view.frame) == '[640,480]' ]] || fail "frame after resize: $(last .view.frame)"
[[ $(last .view.folder) == hd1 ]] || fail "the resource folder changed on resize"
press 310 200; expect_monster 2 "left of the new centre (320)"
release
press 330 200; expect_monster 3 "right of the new centre"
release

# Hidden, the game goes to the background (paused, not drawn); shown, back.
n=$(lines)
timeout 10 xdotool windowunmap --sync "$wid"
wait_lines $((n + 1))
[[ $(last .paused) == true ]] || fail "hidden window: not paused"
timeout 10 xdotool windowmap --sync "$wid"
wait_lines $((n + 2))
[[ $(last .paused) == false ]] || fail "shown again: still paused"

# Asked to close (SDL turns SIGTERM into the same quit request as the
# window's close button): it leaves as the Back key does.
kill -TERM "$game"
finish 0 "close request"

if ((failures)); then
  echo "--- stderr of the last game"; cat "$work/classic.err"
  exit 1
fi
echo "window: size, picture, clicks, resize, hide/show, Escape and close all fine"
