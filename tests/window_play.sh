#!/usr/bin/env bash
# Playing in the window on a virtual X display, with SDL's disk audio driver
# standing in for a sound card: held keys set the monster's colour, a catch
# is heard and nothing is heard once M has turned sound off (which the next
# start remembers), and a game recorded in the window replays headless to the
# same snapshot.
#   $1 the huemunch executable, $2 the resource folder
set -uo pipefail
exe=$1 resources=$2

xvfb_screen=1280x1024 xvfb_tools="xvfb-run xdotool"
source "$(dirname "$0")/support/window.sh"
export SDL_AUDIODRIVER=disk

# start NAME ARGS...: the game with its snapshots in NAME.jsonl and what it
# plays in NAME.raw; sets $game (pid) and $wid (window).
start() {
  local name=$1
  shift
  snaps=$work/$name.jsonl
  audio=$work/$name.raw
  SDL_DISKAUDIOFILE=$audio HUEMUNCH_WINDOW_SNAPSHOTS=$snaps \
    "$exe" --resources "$resources" --store "$work/store" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  game=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Hue Munch$' | head -1)
  if [[ -z "$wid" ]]; then
    echo "FAIL: no window appeared"; cat "$work/$name.err"; exit 1
  fi
  wait_lines 1
  timeout 10 xdotool windowfocus --sync "$wid"
}

last() { tail -n 1 "$snaps" | grep -o "$1" | tail -n 1; }

# key down|up NAME: a key, waiting for the snapshot of the touch it moves.
key() {
  local n; n=$(lines)
  timeout 10 xdotool "key$1" "$2"
  wait_lines $((n + 1))
}
expect_monster() {  # TAG WHY
  local want="\"picture\": \"monster-$1.png\", \"tag\": $1" got
  got=$(last '"picture": "monster-[0-9].png", "tag": -\?[0-9]*')
  [[ "$got" == "$want" ]] || fail "$2: monster is '$got', wanted '$want'"
}

# Bytes of the audio file that are not silence (the driver writes signed
# 16-bit samples, so silence is all zero bytes).
heard() { tr -d '\000' <"$audio" | wc -c; }

escape() {  # WHY: Escape, then the game ends with status 0
  timeout 10 xdotool windowfocus --sync "$wid" key Escape
  finish 0 "$1"
}

# --- keys held play as a finger, and the game is recorded --------------------
start keys --scene CasualPlay --record "$work/keys.rec"
expect_monster 1 "at the start"
key down Left;  expect_monster 2 "Left held"
key down d;     expect_monster 3 "D held over Left: the later key wins"
key up d;       expect_monster 2 "D let go, Left still held"
key up Left;    expect_monster 1 "no key held"
key down a;     expect_monster 2 "A held"
key down Right; expect_monster 3 "Right held over A"
timeout 10 xdotool keyup a  # under Right: the touch stays where it is
key up Right;   expect_monster 1 "Right let go after A"
# Candies arrive from 4.4 s on, one a second: play some of them by keys. The
# fourth miss may end the game on the way, and the score panel that follows
# takes no held key: a key there moves no touch and writes no snapshot.
over() { [[ $(last '"scene": "[A-Za-z]*"') == '"scene": "GameOverPanel"' ]]; }
# play_key down|up NAME: as key, but false once the game is over.
play_key() {
  local n i; n=$(lines)
  timeout 10 xdotool "key$1" "$2"
  for ((i = 0; i < 200; i++)); do
    over && return 1
    (($(lines) > n)) && return 0
    sleep 0.05
  done
  fail "snapshot $((n + 1)) never came"
  return 1
}
for side in Left Right Left Right Left Right Left; do
  play_key down $side || { timeout 10 xdotool keyup $side; break; }
  sleep 0.9
  play_key up $side || break
done
# A key held when the game ended has its touch lifted at the next step:
# let the snapshot of that step be written before Escape ends the game.
over && sleep 0.3
escape "Escape after playing by keys"

# The recorded game up to the step after the last touch, then a snapshot:
# headless it comes out as the window's snapshot of that step.
rec=$work/keys.rec
grep -qx 'key left' "$rec" || fail "the Left key itself was not delivered (and recorded)"
cut=$(awk '/^(down|up|move|cancel) /{t=NR} END{print t}' "$rec")
{ head -n "$cut" "$rec"; sed -n "$((cut + 1)),\$p" "$rec" | sed '/^frames /,$d'; printf 'frames 1\nsnapshot\n'; } >"$work/replay"
"$exe" --headless --frame 960x640 --scene CasualPlay --resources "$resources" --store "$work/replay.store" \
  --script "$work/replay" --snapshots "$work/replay.jsonl" >/dev/null 2>"$work/replay.err" ||
  fail "the replay failed: $(cat "$work/replay.err")"
if command -v jq >/dev/null; then
  got=$(tail -n 1 "$work/replay.jsonl" | jq -cS 'del(.sounds)')
  want=$(jq -cS --argjson step "$(jq .step <<<"${got:-null}")" 'select(.step == $step) | del(.sounds)' "$snaps" | tail -n 1)
  [[ -n "$want" && "$want" == "$got" ]] || {
    fail "the replay ends elsewhere than the window's game"
    diff <(jq -S . <<<"$want") <(jq -S . <<<"$got") | head -20
  }
  # Candies were caught or lives lost on the way (or all of them, and the
  # game is over), so there was a game to replay.
  played=$(jq '[.. | objects | select(.scene? == "GameOverPanel" or
                                      (.text? // "" | test("^Score : [1-9]")) or
                                      (.picture? == "live.png" and .visible == false))] | length' <<<"$want")
  ((played > 0)) || fail "the recorded game saw no candy arrive"
else
  echo "jq is missing: replay not compared"
fi

# --- a catch is heard ----------------------------------------------------------
start sound --scene ClassicPlay --autoplay
for ((i = 0; i < 200; i++)); do
  (($(heard) > 0)) && break
  sleep 0.1
done
(($(heard) > 0)) || fail "nothing heard in 20 s of the built-in player catching"
escape "Escape after a catch"

# --- M turns sound off, for this game and the next ----------------------------
start muted --scene ClassicPlay --autoplay
timeout 10 xdotool key m
# A resize makes the window write a snapshot without touching the game: one
# every half second until the built-in player has caught a candy.
caught=""
for ((i = 0; i < 40 && !failures; i++)); do
  n=$(lines)
  timeout 10 xdotool windowsize "$wid" $((961 - i % 2)) 640
  wait_lines $((n + 1)) || break
  score=$(last '"text": "Score : [0-9]*"')
  [[ -n "$score" && "$score" != '"text": "Score : 0"' ]] && { caught=1; break; }
  sleep 0.5
done
[[ -n "$caught" ]] || fail "muted: nothing caught in 20 s"
[[ $(last '"sound_off": [0-9]') == '"sound_off": 1' ]] || fail "M did not store sound off"
[[ -s "$audio" ]] || fail "muted: the audio device never ran"
(($(heard) == 0)) || fail "muted: $(heard) bytes of sound heard"
escape "Escape when muted"

# Headless no audio device is opened at all (the disk driver would make its file).
printf 'wait 6\nsnapshot\n' | SDL_DISKAUDIOFILE=$work/headless.raw "$exe" --headless --scene ClassicPlay --autoplay --resources "$resources" \
  --store "$work/store" --script - --snapshots "$work/restart.jsonl" >/dev/null 2>&1
grep -q '"sound_off": 1' "$work/restart.jsonl" || fail "the next start forgot sound off"
grep -q '"sounds": \[\]' "$work/restart.jsonl" || fail "the next start plays sounds: $(grep -o '"sounds": [^]]*' "$work/restart.jsonl")"
grep -q '"text": "Score : [1-9]' "$work/restart.jsonl" || fail "the next start caught nothing"
[[ ! -e "$work/headless.raw" ]] || fail "the headless game opened an audio device"

if ((failures)); then
  for f in "$work"/*.err; do echo "--- $f"; cat "$f"; done
  exit 1
fi
echo "window play: keys, sound, mute kept, and a recorded game replayed"
