#!/usr/bin/env bash
# A headless run recorded with --record replays on its own (its header names
# the rules, the screen, the start options and the store at start) to the
# same final snapshot: scores, stored keys, screen and all.
# $1: the huemunch executable, $2: the resource folder.
set -u
exe=$1
resources=$2
source "$(dirname "$0")/support/checks.sh"

# record NAME SCRIPT OPTIONS...: plays SCRIPT (then a snapshot) recording into
# NAME.rec; the snapshot goes to NAME.want.
record() {
  local name=$1 script=$2
  shift 2
  printf '%s\nsnapshot\n' "$script" |
    "$exe" --headless --resources "$resources" --store "$work/$name.want.db" "$@" \
      --record "$work/$name.rec" --result "$work/$name.want.result" --script - --snapshots "$work/$name.want" \
      >/dev/null 2>"$work/$name.err" ||
    fail "$name: the recorded run failed: $(cat "$work/$name.err")"
}

# play_back NAME FILE: runs FILE and a snapshot into NAME.got with nothing
# but --headless and --script (and a store of its own).
play_back() {
  local name=$1 file=$2
  { cat "$file"; echo snapshot; } >"$work/$name.script"
  "$exe" --headless --resources "$resources" --store "$work/$name.got.db" \
    --script "$work/$name.script" --snapshots "$work/$name.got" --result "$work/$name.got.result" \
    >/dev/null 2>"$work/$name.err" ||
    fail "$name: the replay failed: $(cat "$work/$name.err")"
}

# replay NAME: plays NAME.rec back and compares the snapshots. The store
# named on the command line is the player's own: a recording that brings its
# own store must leave it alone.
replay() {
  local name=$1
  play_back "$name" "$work/$name.rec"
  [[ ! -e "$work/$name.got.db" ]] || fail "$name: the replay opened the player's store"
  cmp -s "$work/$name.want" "$work/$name.got" || {
    fail "$name: the replay ends elsewhere"
    diff <(tr ',' '\n' <"$work/$name.want") <(tr ',' '\n' <"$work/$name.got") | head -20 >&2
  }
  cmp -s "$work/$name.want.result" "$work/$name.got.result" ||
    fail "$name: results $(cat "$work/$name.want.result") and $(cat "$work/$name.got.result")"
}

rules=$("$exe" --version | sed -n 's/^rules //p')

# Classic: the built-in player catches for a while, then fingers of our own
# (one at a pixel between two, one dragged off screen), keys, a trip to the
# background, a resized screen, its safe insets changed and sound off; the
# game ends at a miss.
record classic "$(cat <<'SCRIPT'
autoplay on
wait 7
autoplay off
down 3 100.25 300
frames 1
move 3 -20 300
wait 1.5
up 3 -20 300
key left
background
wait 0.5
foreground
resize 640x480
safe-area 40 0 32.5 20
down 0 600 200
wait 1
tap 100 100
sound off
wait 12
SCRIPT
)" --scene ClassicPlay
grep -q '"scene": "GameOverPanel"' "$work/classic.want" || fail "classic: the game didn't end as meant"
jq -e --slurpfile snap "$work/classic.want" '.lastGame.mode == 2 and .lastGame.score > 0 and
    .lastGame.score == $snap[0].store.classic_high_score and .lastGame == $snap[0].lastGame and
    .gamesFinished == 1 and .steps == $snap[0].step' "$work/classic.want.result" >/dev/null ||
  fail "classic: result $(cat "$work/classic.want.result")"
for line in 'autoplay on' 'down 3 100.25 300' 'move 3 -20 300' 'key left' 'background' \
  'resize 640x480' 'safe-area 40 0 32.5 20' 'sound off' 'frames 1'; do
  grep -qxF "$line" "$work/classic.rec" || fail "classic: '$line' not recorded"
done
replay classic

# Quick Run from level 6 with --autoplay on the command line and a portrait
# frame: the header names the options, the built-in player's input replays.
record quick 'wait 40' --frame 720x1280 --scene GamePlayScene --mode 1 --level 6 --autoplay --mute
want=$(printf '%s\n' "rules $rules" 'frame 720x1280' 'scene GamePlayScene' 'mode 1' 'level 6' 'mute' \
  'store high_score 0' 'store classic_high_score 0' 'store casual_high_score 0' \
  'store level_explored 0' 'store sound_off 0' 'autoplay on')
[[ $(grep -v '^#' "$work/quick.rec" | head -12) == "$want" ]] ||
  fail "quick: header $(head -14 "$work/quick.rec")"
replay quick

# The level chooser of a player who has reached level 5 and switched sound
# off: level 5 is open there, and a replay from a fresh store would find it
# locked. The header's store lines give the replay the recorded store.
python3 - "$work/level.want.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER NOT NULL)")
db.executemany("INSERT INTO store VALUES(?, ?)",
               [("level_explored", 5), ("high_score", 77), ("sound_off", 1)])
db.commit()
PY
# Level 5's button in screen pixels (960 x 640: two a unit, y from the top).
at=$(printf 'snapshot\n' | "$exe" --headless --resources "$resources" --store :memory: --scene LevelScene \
  --script - --snapshots /dev/stdout 2>/dev/null | grep '^{' |
  jq -r '[.. | objects | select(.picture? == "Levelbtn.png")][4] | "\(.wx * 2) \(640 - .wy * 2)"')
record level "$(printf 'tap %s\nautoplay on\nwait 30\nautoplay off\nwait 20' "$at")" --scene LevelScene
jq -e '.scene == "GameOverPanel" and .state.level >= 5 and .state.localScore > 0 and .store.high_score == 77 and .settings.sound_off == 1' \
  "$work/level.want" >/dev/null || fail "level: not a game from level 5 ($(head -c 300 "$work/level.want"))"
grep -qx 'store level_explored 5' "$work/level.rec" || fail "level: the store at start not recorded"
replay level
grep -v '^store ' "$work/level.rec" >"$work/level-fresh.rec"
play_back level-fresh "$work/level-fresh.rec"
jq -e '.scene == "LevelScene"' "$work/level-fresh.got" >/dev/null ||
  fail "level: without its store lines the recording should find level 5 locked"

# Another game's rules: refused before anything runs, naming both ids.
sed "s/^rules .*/rules 0123456789ab/" "$work/quick.rec" >"$work/other.rec"
"$exe" --headless --resources "$resources" --script "$work/other.rec" --snapshots "$work/other.jsonl" \
  >/dev/null 2>"$work/other.err"
status=$?
[[ $status -eq 2 ]] || fail "other rules: status $status"
[[ $(cat "$work/other.err") == "script:3: recorded under rules 0123456789ab; this game's rules are $rules" ]] ||
  fail "other rules: $(cat "$work/other.err")"
[[ ! -s "$work/other.jsonl" ]] || fail "other rules: something ran"

# A file that can't be written stops the run before it starts.
printf 'snapshot\n' | "$exe" --headless --resources "$resources" --store "$work/x.db" \
  --record "$work/no/such/folder/x.rec" --script - >/dev/null 2>"$work/bad.err"
status=$?
[[ $status -eq 1 ]] || fail "unwritable record file: status $status"
grep -q "can't record to" "$work/bad.err" || fail "unwritable record file: $(cat "$work/bad.err")"

((failures)) && exit 1
echo "record: headless runs replay to the same end"
