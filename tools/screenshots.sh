#!/usr/bin/env bash
# Headless screenshots of every screen at 960x640, of mode selection and a
# Quick Run on a 2400x1080 (20:9) phone, of a Quick Run on a 2520x1080 (21:9)
# screen, of a Quick Run, the level chooser and a leaderboard on a 720x1280
# portrait phone, and of the main menu on a 1080x2400 (9:20) one, into
# docs/screenshots/.
#
#   tools/screenshots.sh [path/to/huemunch [out-folder]]
#
# Without an argument it uses build/release/huemunch, built first (configured
# if it never was): a release build left from an earlier ./play would show
# the tree as it was then. The pictures go to docs/screenshots/ unless an
# out-folder is given (the tests take them afresh there and compare). Every
# run starts from an empty store in a temporary folder, so the pictures come
# out the same each time: the game's random numbers are never seeded and time
# is simulated.
set -euo pipefail
unset HUEMUNCH_SCORES_URL  # the leaderboards come from the stand-in below, or from none
top=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$top/build/release/huemunch}
if [[ $# -eq 0 ]]; then
  (cd "$top" && { [[ -f build/release/build.ninja ]] || cmake --preset release >&2; } &&
    cmake --build --preset release --target huemunch_exe >&2)
fi
[[ -x $exe ]] || { echo "screenshots: no game executable at $exe" >&2; exit 1; }

out=${2:-$top/docs/screenshots}
# Into the repository they go packed tight (optipng: the same pixels in about
# a third fewer bytes); the test's fresh ones, compared by their pixels, don't
# wait for that.
pack=$([[ $# -lt 2 ]] && command -v optipng || true)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The game writes its pictures here; shoot_at moves each into $out.
shots=$work/shots
mkdir -p "$shots"

# game FRAME STORE SCRIPT-TEXT [game options...]: one headless run
game() {
  local frame=$1 store=$2
  printf '%s\n' "$3" > "$work/script"
  shift 3
  "$exe" --headless --frame "$frame" --store "$work/$store" --screenshots "$shots" \
    --script "$work/script" "$@" > /dev/null
}

# shoot_at FRAME NAME STORE SCRIPT-TEXT [game options...]: a run at FRAME
# whose script takes the screenshot NAME
shoot_at() {
  local frame=$1 name=$2
  shift 2
  rm -f "$shots/$name.png"
  game "$frame" "$@"
  [[ -f $shots/$name.png ]] || { echo "screenshots: $name.png was not written" >&2; exit 1; }
  [[ -z $pack ]] || "$pack" -quiet -o2 -strip all "$shots/$name.png"
  # Into the repository, a picture whose pixels are the same as before stays
  # the file it was, however that was packed: git shows no change.
  if [[ -n $pack && -f $out/$name.png ]] && python3 "$top/tools/same-pixels.py" "$out/$name.png" "$shots/$name.png"; then
    rm "$shots/$name.png"
  else
    mv "$shots/$name.png" "$out/$name.png"
  fi
  echo "$out/$name.png"
}

# shoot NAME STORE SCRIPT-TEXT [game options...]: the same at 960x640
shoot() { shoot_at 960x640 "$@"; }

# The screens that need nothing but being opened.
for scene in MainMenuScene MainPlayScene FirstScreen QuickRunFirstScreen ScoresMainPlay LeaderBoardMainPlay; do
  shoot "$scene" empty.sqlite3 "frames 2
screenshot $scene" --scene "$scene" --mode 2
done
shoot ShowAd empty.sqlite3 "frames 2
screenshot ShowAd" --scene ShowAd --mode 1

# Level selection with a few levels open: the built-in player first climbs
# some Quick Run levels in this store.
game 960x640 climbed.sqlite3 "wait 100" --scene GamePlayScene --mode 1 --level 1 --autoplay
shoot LevelScene climbed.sqlite3 "frames 2
screenshot LevelScene" --scene LevelScene --mode 1

# The play fields with candies on their way down.
shoot GamePlayScene play.sqlite3 "wait 6.5
screenshot GamePlayScene" --scene GamePlayScene --mode 1 --level 6 --autoplay
shoot ClassicPlay play.sqlite3 "wait 6.6
screenshot ClassicPlay" --scene ClassicPlay --mode 2 --autoplay
shoot CasualPlay play.sqlite3 "wait 6.5
screenshot CasualPlay" --scene CasualPlay --mode 3 --autoplay

# The level-complete popup: find the step in which the first one shows (the
# built-in player would press its continue button a step later), then stop
# the player right there.
probe=$work/probe.script
for ((i = 0; i < 3600; ++i)); do printf 'frames 1\nsnapshot\n'; done > "$probe"
"$exe" --headless --frame 960x640 --store "$work/probe.sqlite3" --script "$probe" \
  --snapshots "$work/probe.jsonl" --scene GamePlayScene --mode 1 --level 1 --autoplay > /dev/null
step=$(grep -m1 '"paused": true' "$work/probe.jsonl" | sed -E 's/.*"step": ([0-9]+).*/\1/')
[[ $step =~ ^[0-9]+$ ]] || { echo "screenshots: no popup within a minute of play" >&2; exit 1; }
shoot PopupLayer popup.sqlite3 "frames $step
autoplay off
frames 10
screenshot PopupLayer" --scene GamePlayScene --mode 1 --level 1 --autoplay

# The score panel as a game ends: a Classic game played well for a while,
# then the player lets go and the next miss ends it.
shoot GameOverPanel classic.sqlite3 "wait 20
autoplay off
wait 6
screenshot GameOverPanel" --scene ClassicPlay --mode 2 --autoplay

# The leaderboard of each state: shown from a stand-in service that three
# Classic games were sent to (the third player's row below the top ten would
# need eleven players, so the player is among them); loading, before the
# service has answered; no connection, with the board kept from before (its
# date fixed here); and no service set up.
standin_log=$work/standin.log
standins=()
trap 'kill "${standins[@]}" 2> /dev/null; rm -rf "$work"' EXIT
# start_standin LOG [options]: a stand-in service; its URL in $scores
start_standin() {
  local log=$1
  shift
  python3 "$top/tests/support/scores_standin.py" "$@" > "$log" 2>&1 &
  standins+=($!)
  for ((i = 0; i < 100; ++i)); do grep -qs '^listening on ' "$log" && break; sleep 0.05; done
  scores=$(sed -n 's/^listening on //p' "$log")
  [[ -n $scores ]] || { echo "screenshots: the stand-in service did not start" >&2; exit 1; }
}
# The score panel's line about the game: on its way (a service that never
# answers), waiting for a connection (nobody listens), and not listed (a
# service refusing Quick Runs as the real one refuses those from level 2).
start_standin "$work/hold.log" --hold
shoot GameOverPanelSending fate-sending.sqlite3 "wait 20
wait-sent 1
screenshot GameOverPanelSending" --scene ClassicPlay --mode 2 --scores "$scores"
shoot GameOverPanelWaiting fate-waiting.sqlite3 "wait 20
wait-sent 10
screenshot GameOverPanelWaiting" --scene ClassicPlay --mode 2 --scores http://127.0.0.1:9
start_standin "$work/refuse.log" --refuse-mode 1
shoot GameOverPanelNotListed fate-refused.sqlite3 "wait 40
wait-sent 10
screenshot GameOverPanelNotListed" --scene GamePlayScene --mode 1 --level 2 --scores "$scores"
start_standin "$standin_log"
for seconds in 7 14 21; do
  game 960x640 "board$seconds.sqlite3" "wait $seconds
autoplay off
wait 20
wait-sent 10" --scene ClassicPlay --mode 2 --autoplay --scores "$scores"
done
shoot LeaderboardPanel board14.sqlite3 "frames 2
wait-sent 10
screenshot LeaderboardPanel" --scene LeaderboardPanel --mode 2 --scores "$scores"
# The fourth game listed, on its score panel: the player's place.
shoot GameOverPanelListed board28.sqlite3 "wait 28
autoplay off
wait 20
wait-sent 10
screenshot GameOverPanelListed" --scene ClassicPlay --mode 2 --autoplay --scores "$scores"
# A port nobody listens on: the answer is "no connection" at once, but the
# first picture is taken before any answer is handed on.
shoot LeaderboardLoading board14.sqlite3 "screenshot LeaderboardLoading" --scene LeaderboardPanel --mode 2 --scores http://127.0.0.1:9
python3 - "$work/board14.sqlite3" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
row = db.execute("SELECT value FROM texts WHERE key = 'scores_board_2'").fetchone()
import json
kept = json.loads(row[0])
kept['asOf'] = '2026-05-01 18:30'
db.execute("UPDATE texts SET value = ? WHERE key = 'scores_board_2'", (json.dumps(kept),))
db.commit()
PY
shoot LeaderboardOffline board14.sqlite3 "frames 2
wait-sent 10
screenshot LeaderboardOffline" --scene LeaderboardPanel --mode 2 --scores http://127.0.0.1:9
# The same kept board on a portrait phone, whose narrower columns keep every
# row whole.
shoot_at 720x1280 LeaderboardPortrait board14.sqlite3 "frames 2
wait-sent 10
screenshot LeaderboardPortrait" --scene LeaderboardPanel --mode 2 --scores http://127.0.0.1:9
shoot LeaderboardNotSetUp empty.sqlite3 "frames 2
screenshot LeaderboardNotSetUp" --scene LeaderboardPanel --mode 2
# A 20:9 phone: the game in the middle 16:9, the background beside it.
shoot_at 2400x1080 MainPlaySceneWide empty.sqlite3 "frames 2
screenshot MainPlaySceneWide" --scene MainPlayScene
shoot_at 2400x1080 GamePlaySceneWide wide.sqlite3 "wait 6.5
screenshot GamePlaySceneWide" --scene GamePlayScene --mode 1 --level 6 --autoplay
# Wider still, and a tall phone: the background's scenery carried on beside
# the frame.
shoot_at 2520x1080 GamePlayScene21x9 wide21.sqlite3 "wait 6.5
screenshot GamePlayScene21x9" --scene GamePlayScene --mode 1 --level 6 --autoplay
shoot_at 1080x2400 MainMenuTall empty.sqlite3 "frames 2
screenshot MainMenuTall" --scene MainMenuScene

# A Quick Run on a portrait phone: only the middle 180 x 320 of the design
# area shows.
shoot_at 720x1280 QuickRunPortrait portrait.sqlite3 "wait 6.5
screenshot QuickRunPortrait" --scene GamePlayScene --mode 1 --level 6 --autoplay
# The level chooser there, its outer columns drawn in to show whole.
shoot_at 720x1280 LevelScenePortrait climbed.sqlite3 "frames 2
screenshot LevelScenePortrait" --scene LevelScene --mode 1
