#!/usr/bin/env bash
# A window on a machine whose ALSA finds no sound device: the game says so in
# its one line and plays on, and ALSA's own lines (which come before it) go
# nowhere unless ALSA's debug variable asks for them.
#   $1 the huemunch executable, $2 the resource folder
set -uo pipefail
exe=$1 resources=$2

xvfb_screen=640x480 xvfb_tools="xvfb-run"
source "$(dirname "$0")/support/window.sh"

# An ALSA with no devices at all, whatever this machine has.
: >"$work/alsa.conf"
run() { # NAME ENV...: the window until it has said there is no sound; its stderr in NAME.err
  local name=$1 i
  shift
  env "$@" SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$work/alsa.conf" "$exe" --frame 320x240 \
    --resources "$resources" --store "$work/store" >/dev/null 2>"$work/$name.err" &
  game=$!
  for ((i = 0; i < 200; i++)); do
    grep -q 'no sound' "$work/$name.err" && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
  done
  # Still playing, without sound.
  kill -0 "$game" 2>/dev/null || fail "$name: the game ended: $(cat "$work/$name.err")"
  kill "$game" 2>/dev/null
  wait "$game"
  game=""
}

run quiet -u LIBASOUND_DEBUG
grep -q '^ALSA lib' "$work/quiet.err" && fail "ALSA's own lines came through: $(cat "$work/quiet.err")"
grep -Eq "^huemunch: no sound \(.+\); playing on without it \(LIBASOUND_DEBUG=1 shows ALSA's own messages\)$" \
  "$work/quiet.err" || fail "no clear line: $(cat "$work/quiet.err")"

run debug LIBASOUND_DEBUG=1
grep -q '^ALSA lib' "$work/debug.err" || fail "LIBASOUND_DEBUG=1 showed no ALSA lines: $(cat "$work/debug.err")"

# A script given to the window is passed over with a word (a window plays
# only the player's input): whoever meant to watch a recording isn't left
# looking at the main menu, wondering.
printf 'wait 0.5\n' >"$work/script"
"$exe" --frame 320x240 --script "$work/script" --resources "$resources" --store "$work/store" \
  >/dev/null 2>"$work/script.err" &
game=$!
for ((i = 0; i < 200; i++)); do
  grep -q 'a script plays only' "$work/script.err" && break
  sleep 0.1
done
kill "$game" 2>/dev/null
wait "$game"
game=""
grep -q '^huemunch: a script plays only with --headless' "$work/script.err" ||
  fail "a script given to the window went without a word: $(cat "$work/script.err")"

((failures)) && exit 1
echo "no sound: $(grep 'no sound' "$work/quiet.err")"
