#!/usr/bin/env bash
# A headless run recorded with --record replays, with the options its first
# lines name, to the same final snapshot: scores, stored keys, screen and all.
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
      --record "$tmp/$name.rec" --script - --snapshots "$tmp/$name.want" >/dev/null 2>"$tmp/$name.err" ||
    fail "$name: the recorded run failed: $(cat "$tmp/$name.err")"
}

# replay NAME: runs NAME.rec (and a snapshot) with the command line its
# header names, from a fresh store, and compares the snapshots.
replay() {
  local name=$1 line
  line=$(grep -m1 '^# replay: huemunch ' "$tmp/$name.rec") || { fail "$name: no replay line"; return; }
  line=${line#'# replay: huemunch '}
  local -a args
  read -ra args <<<"${line% --script FILE}"
  { cat "$tmp/$name.rec"; echo snapshot; } >"$tmp/$name.script"
  "$exe" "${args[@]}" --resources "$resources" --store "$tmp/$name.got.db" \
    --script "$tmp/$name.script" --snapshots "$tmp/$name.got" >/dev/null 2>"$tmp/$name.err" ||
    fail "$name: the replay failed: $(cat "$tmp/$name.err")"
  cmp -s "$tmp/$name.want" "$tmp/$name.got" || {
    fail "$name: the replay ends elsewhere"
    diff <(tr ',' '\n' <"$tmp/$name.want") <(tr ',' '\n' <"$tmp/$name.got") | head -20 >&2
  }
}

# Classic: the built-in player catches for a while, then fingers of our own
# (one at a pixel between two, one dragged off screen), keys, a trip to the
# background, a resized screen and sound off; the game ends at a miss.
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
down 0 600 200
wait 1
tap 100 100
sound off
wait 12
SCRIPT
)" --scene ClassicPlay
grep -q '"scene": "GameOverPanel"' "$tmp/classic.want" || fail "classic: the game didn't end as meant"
grep -q '"classic_high_score": [1-9]' "$tmp/classic.want" || fail "classic: nothing was caught"
for line in 'autoplay on' 'down 3 100.25 300' 'move 3 -20 300' 'key left' 'background' \
  'resize 640x480' 'sound off' 'frames 1'; do
  grep -qxF "$line" "$tmp/classic.rec" || fail "classic: '$line' not recorded"
done
replay classic

# Quick Run from level 6 with --autoplay on the command line and a portrait
# frame: the header names the options, the built-in player's input replays.
record quick 'wait 40' --frame 720x1280 --scene GamePlayScene --mode 1 --level 6 --autoplay
grep -qx '# replay: huemunch --headless --frame 720x1280 --scene GamePlayScene --mode 1 --level 6 --script FILE' \
  "$tmp/quick.rec" || fail "quick: header $(sed -n 2p "$tmp/quick.rec")"
replay quick

# A file that can't be written stops the run before it starts.
printf 'snapshot\n' | "$exe" --headless --resources "$resources" --store "$tmp/x.db" \
  --record "$tmp/no/such/folder/x.rec" --script - >/dev/null 2>"$tmp/bad.err"
status=$?
[[ $status -eq 1 ]] || fail "unwritable record file: status $status"
grep -q "can't record to" "$tmp/bad.err" || fail "unwritable record file: $(cat "$tmp/bad.err")"

((failures)) && exit 1
echo "record: headless runs replay to the same end"
