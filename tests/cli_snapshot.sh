#!/usr/bin/env bash
# What a snapshot shows: the display terms of the worked frames, time and
# steps, the first screen, and input that reaches the game.
# $1: the huemunch executable, $2: the resource folder.
set -u
exe=$1
resources=$2
source "$(dirname "$0")/support/checks.sh"

# play SCRIPT ARGS... : runs the script, snapshots into $work/snap.jsonl,
# the game's standard output into $work/out.
play() {
  local script=$1
  shift
  rm -f "$work/snap.jsonl"
  printf '%b' "$script" | "$exe" --headless --resources "$resources" --store "$work/store.db" \
    --script - --snapshots "$work/snap.jsonl" "$@" >"$work/out" 2>"$work/err" ||
    fail "'$*' exited with $? ($(head -c 300 "$work/err"))"
}

# expect LINE JQ-TEST : the snapshot on that line passes the test.
expect() {
  sed -n "$1p" "$work/snap.jsonl" | jq -e "$2" >/dev/null || fail "snapshot $1: $2"
}

# --- the worked frames --------------------------------------------------------
play 'snapshot\n' --frame 720x1280
[[ $(cat "$work/out") == "In HD2" ]] || fail "720x1280: stdout '$(cat "$work/out")'"
expect 1 '.view == {"frame": [720, 1280], "window": [480, 320], "visible": [180, 320],
                    "origin": [150, 0], "scale": 4, "contentScale": 6.4, "folder": "hd2",
                    "screen": [720, 1280]}'

play 'snapshot\n' --frame 1280x720
[[ $(cat "$work/out") == "In HD1" ]] || fail "1280x720: stdout '$(cat "$work/out")'"
expect 1 '.view == {"frame": [1280, 720], "window": [480, 320], "visible": [480, 270],
                    "origin": [0, 25], "scale": 2.66667, "contentScale": 3.2, "folder": "hd1",
                    "screen": [1280, 720]}'

play 'snapshot\n' --frame 320x480
[[ $(cat "$work/out") == "In sd" ]] || fail "320x480: stdout '$(cat "$work/out")'"
expect 1 '.view == {"frame": [320, 480], "window": [480, 320], "visible": [213.333, 320],
                    "origin": [133.333, 0], "scale": 1.5, "contentScale": 1.5, "folder": "sd",
                    "screen": [320, 480]}'

# --- screens beyond 16:9: the frame is their middle 16:9 (or 9:16) ------------
play 'snapshot\n' --frame 2400x1080
expect 1 '.view == {"frame": [1920, 1080], "window": [480, 320], "visible": [480, 270],
                    "origin": [0, 25], "scale": 4, "contentScale": 6.4, "folder": "hd2",
                    "screen": [2400, 1080]}'
play 'snapshot\n' --frame 1080x2400
expect 1 '.view == {"frame": [1080, 1920], "window": [480, 320], "visible": [180, 320],
                    "origin": [150, 0], "scale": 6, "contentScale": 6.4, "folder": "hd2",
                    "screen": [1080, 2400]}'
play 'snapshot\n' --frame 1500x500
expect 1 '.view == {"frame": [888, 500], "window": [480, 320], "visible": [480, 270.27],
                    "origin": [0, 24.8649], "scale": 1.85, "contentScale": 3.2, "folder": "hd1",
                    "screen": [1500, 500]}'

# --- time, the first screen and the game state -----------------------------------
play 'snapshot\nwait 0.5\nsnapshot\nframes 1\nsnapshot\n'
expect 1 '.step == 0 and .time == 0 and .scene == "MainMenuScene" and .paused == false'
expect 2 '.step == 30 and .time == 0.5'
expect 3 '.step == 31'
expect 1 '.root.kind == "scene" and .root.children[0].class == "MainMenuScene"'
expect 1 '.store == {"high_score": 0, "classic_high_score": 0, "casual_high_score": 0, "level_explored": 0}'

play 'snapshot\n' --scene LevelScene --mode 1 --level 4
expect 1 '.scene == "LevelScene" and .step == 0 and .state.mode == 1 and .state.level == 4'

play 'snapshot\n' --scene PopupLayer --level 1
expect 1 '.scene == "GamePlayScene" and .paused == true'
expect 1 '[.. | objects | select(.kind == "layer") | .class] | index("PopupLayer") != null'

# --- input: press the main menu's play button where a snapshot says it is ----------
play 'snapshot\n'
read -r px py < <(jq -r '.. | objects | select(.kind == "button" and .picture == "play.png")
                         | "\(.wx * 2 | round) \(640 - .wy * 2 | round)"' "$work/snap.jsonl")
if [[ -n "${px:-}" ]]; then
  play "down 3 $px $py\nsnapshot\nframes 1\nup 3 $px $py\nframes 1\nsnapshot\n"
  expect 1 '.scene == "MainMenuScene"'
  expect 2 '.scene == "MainPlayScene"'
  play "tap $px $py\nsnapshot\n"
  expect 1 '.scene == "MainPlayScene" and .step == 2'
else
  fail "no play button on the main menu"
fi

# The same button on a 1500x500 screen, whose frame starts 306 pixels in.
play 'snapshot\n' --frame 1500x500
read -r px py < <(jq -r '.. | objects | select(.kind == "button" and .picture == "play.png")
                         | "\(306 + .wx * 1.85 | round) \(500 - (.wy - 24.8649) * 1.85 | round)"' \
                    "$work/snap.jsonl")
if [[ -n "${px:-}" ]]; then
  play "tap $px $py\nsnapshot\n" --frame 1500x500
  expect 1 '.scene == "MainPlayScene"'
else
  fail "no play button on the main menu at 1500x500"
fi

# --- screenshots -----------------------------------------------------------------------
play 'screenshot menu\n' --screenshots "$work/shots"
[[ -s "$work/shots/menu.png" ]] || fail "no screenshot written"
head -c 8 "$work/shots/menu.png" | od -An -tx1 | grep -q '89 50 4e 47' || fail "screenshot is not a PNG"
# A screenshot is of the whole screen, bars and all: width and height from the PNG header.
play 'screenshot wide\n' --screenshots "$work/shots" --frame 1500x500
[[ $(od -An -tu1 -j16 -N8 "$work/shots/wide.png" | xargs) == "0 0 5 220 0 0 1 244" ]] ||
  fail "the 1500x500 screenshot is not 1500x500"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "cli_snapshot: all checks passed"
