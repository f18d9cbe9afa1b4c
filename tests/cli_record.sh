#!/usr/bin/env bash
# A headless run recorded with --record replays on its own (its header names
# the rules, the screen, the start options and the store at start) to the
# same final snapshot: scores, stored keys, screen and all.
# $1: the huemunch executable, $2: the resource folder.
set -u
exe=$1
resources=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# record NAME SCRIPT OPTIONS...: plays SCRIPT (then a snapshot) recording into
# NAME.rec; the snapshot goes to NAME.want.
record() {
  local name=$1 script=$2
  shift 2
  printf '%s\nsnapshot\n' "$script" |
    "$exe" --headless --resources "$resources" --store "$tmp/$name.want.db" "$@" \
      --record "$tmp/$name.rec" --result "$tmp/$name.want.result" --script - --snapshots "$tmp/$name.want" \
      >/dev/null 2>"$tmp/$name.err" ||
    fail "$name: the recorded run failed: $(cat "$tmp/$name.err")"
}

# play_back NAME FILE: runs FILE and a snapshot into NAME.got with nothing
# but --headless and --script (and a store of its own).
play_back() {
  local name=$1 file=$2
  { cat "$file"; echo snapshot; } >"$tmp/$name.script"
  "$exe" --headless --resources "$resources" --store "$tmp/$name.got.db" \
    --script "$tmp/$name.script" --snapshots "$tmp/$name.got" --result "$tmp/$name.got.result" \
    >/dev/null 2>"$tmp/$name.err" ||
    fail "$name: the replay failed: $(cat "$tmp/$name.err")"
}

# replay NAME: plays NAME.rec back and compares the snapshots. The store
# named on the command line is the player's own: a recording that brings its
# own store must leave it alone.
replay() {
  local name=$1
  play_back "$name" "$tmp/$name.rec"
  [[ ! -e "$tmp/$name.got.db" ]] || fail "$name: the replay opened the player's store"
  cmp -s "$tmp/$name.want" "$tmp/$name.got" || {
    fail "$name: the replay ends elsewhere"
    diff <(tr ',' '\n' <"$tmp/$name.want") <(tr ',' '\n' <"$tmp/$name.got") | head -20 >&2
  }
  cmp -s "$tmp/$name.want.result" "$tmp/$name.got.result" ||
    fail "$name: results $(cat "$tmp/$name.want.result") and $(cat "$tmp/$name.got.result")"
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
grep -q '"scene": "GameOverPanel"' "$tmp/classic.want" || fail "classic: the game didn't end as meant"
jq -e --slurpfile snap "$tmp/classic.want" '.lastGame.mode == 2 and .lastGame.score > 0 and
    .lastGame.score == $snap[0].store.classic_high_score and .lastGame == $snap[0].lastGame and
    .gamesFinished == 1 and .steps == $snap[0].step' "$tmp/classic.want.result" >/dev/null ||
  fail "classic: result $(cat "$tmp/classic.want.result")"
for line in 'autoplay on' 'down 3 100.25 300' 'move 3 -20 300' 'key left' 'background' \
  'resize 640x480' 'safe-area 40 0 32.5 20' 'sound off' 'frames 1'; do
  grep -qxF "$line" "$tmp/classic.rec" || fail "classic: '$line' not recorded"
done
replay classic

# Quick Run from level 6 with --autoplay on the command line and a portrait
# frame: the header names the options, the built-in player's input replays.
record quick 'wait 40' --frame 720x1280 --scene GamePlayScene --mode 1 --level 6 --autoplay --mute
want=$(printf '%s\n' "rules $rules" 'frame 720x1280' 'scene GamePlayScene' 'mode 1' 'level 6' 'mute' \
  'store high_score 0' 'store classic_high_score 0' 'store casual_high_score 0' \
  'store level_explored 0' 'store sound_off 0' 'autoplay on')
[[ $(grep -v '^#' "$tmp/quick.rec" | head -12) == "$want" ]] ||
  fail "quick: header $(head -14 "$tmp/quick.rec")"
replay quick

# The level chooser of a player who has reached level 5 and switched sound
# off: level 5 is open there, and a replay from a fresh store would find it
# locked. The header's store lines give the replay the recorded store.
python3 - "$tmp/level.want.db" <<'PY'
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
  "$tmp/level.want" >/dev/null || fail "level: not a game from level 5 ($(head -c 300 "$tmp/level.want"))"
grep -qx 'store level_explored 5' "$tmp/level.rec" || fail "level: the store at start not recorded"
replay level
grep -v '^store ' "$tmp/level.rec" >"$tmp/level-fresh.rec"
play_back level-fresh "$tmp/level-fresh.rec"
jq -e '.scene == "LevelScene"' "$tmp/level-fresh.got" >/dev/null ||
  fail "level: without its store lines the recording should find level 5 locked"

# Another game's rules: refused before anything runs, naming both ids.
sed "s/^rules .*/rules 0123456789ab/" "$tmp/quick.rec" >"$tmp/other.rec"
"$exe" --headless --resources "$resources" --script "$tmp/other.rec" --snapshots "$tmp/other.jsonl" \
  >/dev/null 2>"$tmp/other.err"
status=$?
[[ $status -eq 2 ]] || fail "other rules: status $status"
[[ $(cat "$tmp/other.err") == "script:3: recorded under rules 0123456789ab; this game's rules are $rules" ]] ||
  fail "other rules: $(cat "$tmp/other.err")"
[[ ! -s "$tmp/other.jsonl" ]] || fail "other rules: something ran"

# A file that can't be written stops the run before it starts.
printf 'snapshot\n' | "$exe" --headless --resources "$resources" --store "$tmp/x.db" \
  --record "$tmp/no/such/folder/x.rec" --script - >/dev/null 2>"$tmp/bad.err"
status=$?
[[ $status -eq 1 ]] || fail "unwritable record file: status $status"
grep -q "can't record to" "$tmp/bad.err" || fail "unwritable record file: $(cat "$tmp/bad.err")"

((failures)) && exit 1
echo "record: headless runs replay to the same end"
