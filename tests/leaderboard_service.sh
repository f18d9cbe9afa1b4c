#!/usr/bin/env bash
# The leaderboards end to end, headless, against a scores service on
# loopback: games played by scripts are sent and listed, the panel shows the
# board with the right ranks, a second player's better game moves the first
# down; with the service stopped a game waits and the panel shows the kept
# board; a game killed before it went out is sent after the restart, once;
# and a best edited into the store by hand lists nothing.
# $1: the huemunch executable, $2: the resource folder.
set -u
exe=$1
resources=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/support/checks.sh"
service=
on_exit() {
  [[ -n $service ]] && kill "$service" 2> /dev/null && wait "$service" 2> /dev/null
}
unset HUEMUNCH_SCORES_URL

# The scores service built beside the game when there is one (it replays
# every game), else the stand-in (it lists what it is sent);
# HUEMUNCH_SCORES_STANDIN=1 asks for the stand-in.
scores_exe=$(dirname "$exe")/huemunch-scores
[[ -n ${HUEMUNCH_SCORES_STANDIN:-} ]] && scores_exe=$work/none
start_service() {  # [PORT [stand-in options]]
  local port=${1:-0}
  shift
  : > "$work/service.log"
  if [[ -x $scores_exe && -z ${standin_only:-} ]]; then
    "$scores_exe" --listen "127.0.0.1:$port" --db "sqlite:$work/scores.sqlite3" --game "$exe" \
      --resources "$resources" --games-per-minute 1000 --reads-per-minute 1000 > "$work/service.log" 2>&1 &
  else
    python3 "$here/support/scores_standin.py" --port "$port" --state "$work/standin.json" "$@" \
      > "$work/service.log" 2>&1 &
  fi
  service=$!
  for ((i = 0; i < 200; ++i)); do
    url=$(sed -n 's/^listening on //p' "$work/service.log")
    [[ -n $url ]] && return 0
    sleep 0.05
  done
  fail "the service did not start: $(head -c 300 "$work/service.log")"
  exit 1
}
stop_service() {
  kill "$service" && wait "$service" 2> /dev/null
  service=
}

# play PLAYER SCRIPT ARGS...: one run of the game on the player's store, its
# snapshots into $work/snap.jsonl.
play() {
  local player=$1 script=$2
  shift 2
  rm -f "$work/snap.jsonl"
  printf '%b' "$script" | "$exe" --headless --resources "$resources" --store "$work/$player.sqlite3" \
    --script - --snapshots "$work/snap.jsonl" "$@" > /dev/null 2> "$work/err" ||
    fail "'$*' exited with $? ($(head -c 300 "$work/err"))"
}
# expect LINE JQ-TEST: the snapshot on that line passes the test.
expect() {
  sed -n "$1p" "$work/snap.jsonl" | jq -e "$2" > /dev/null ||
    fail "snapshot $1: $2 (got $(sed -n "$1p" "$work/snap.jsonl" | jq -c '[.scene, .scores, [.. | .text? // empty | select(. != "")]]'))"
}
# The texts on screen, the empty ones left out; and without the board's tabs.
texts='[.. | .text? // empty | select(. != "")]'
rows='[.. | .text? // empty | select(. != "" and . != "Today" and . != "This week" and . != "All time")]'
# A Classic game played for SECONDS as the built-in player would, by touches
# (the service lists no game of the built-in player), then the finger stays
# where it is and the next candy of another colour ends it.
classic() {
  local seconds=$1 i
  for ((i = 0; i < seconds * 60; ++i)); do printf 'frames 1\nsnapshot\n'; done > "$work/probe.script"
  "$exe" --headless --resources "$resources" --store :memory: --scene ClassicPlay --autoplay \
    --script "$work/probe.script" --snapshots "$work/probe.jsonl" > /dev/null 2>&1
  python3 "$here/support/touches_of_autoplay.py" "$work/probe.jsonl" 960 640
  printf 'wait 20\nwait-sent %s\nsnapshot\n' "${2:-20}"
}
board="wait-sent 20\nsnapshot\n"

start_service

# Two games of one player, a Classic and a Casual one, are listed.
play ann "$(classic 6)" --scene ClassicPlay --mode 2 --scores "$url"
expect 1 '.scene == "GameOverPanel" and .scores.queued == 0 and .scores.listed == 1'
ann_classic=$(sed -n 1p "$work/snap.jsonl" | jq '.state.classicLocalScore')
# The score panel says where the game went: the player's place on the board.
expect 1 "$texts | .[2] == \"Listed: 1st of 1 \u2014 Classic, all time\""
play ann "wait 40\nwait-sent 20\nsnapshot\n" --scene CasualPlay --scores "$url"
expect 1 '.scene == "GameOverPanel" and .scores.queued == 0 and .scores.listed == 1'
# The first board says who the player is, once.
play ann "$board" --scene LeaderboardPanel --mode 2 --scores "$url"
expect 1 "$rows | length == 5 and .[0] == \"Classic\" and .[1] == \"1.\" and .[3] == \"$ann_classic\" and .[4] == \"You play as \" + .[2]"
expect 1 "$texts | .[1:4] == [\"Today\", \"This week\", \"All time\"]"
play ann "$board" --scene LeaderboardPanel --mode 3 --scores "$url"
expect 1 "$rows | length == 4 and .[1] == \"1.\""

# A second player's better Classic game comes first; the first player's row
# is second, in the player's own colour.
play bob "$(classic 14)" --scene ClassicPlay --scores "$url"
bob_classic=$(sed -n 1p "$work/snap.jsonl" | jq '.state.classicLocalScore')
(( bob_classic > ann_classic )) || fail "bob's game ($bob_classic) should beat ann's ($ann_classic)"
play ann "$board" --scene LeaderboardPanel --mode 2 --scores "$url"
expect 1 "$rows | .[1] == \"1.\" and .[3] == \"$bob_classic\" and .[4] == \"2.\" and .[6] == \"$ann_classic\""
expect 1 '[.. | select(.text? == "2.") | .color] == [[214, 110, 24]]'

# The service stopped: the game waits in the outbox and the panel shows the
# board kept from the last visit, with its date (the service down, not the
# machine offline).
port=${url##*:}
stop_service
play ann "$(classic 3)" --scene ClassicPlay --mode 2 --scores "$url"
expect 1 '.scores.queued == 1 and .scores.listed == 0 and .scores.fate == "waiting"'
expect 1 "$texts | .[2] == \"Waiting for a connection: it goes out when you're back online\""
play ann "$board" --scene LeaderboardPanel --mode 2 --scores "$url"
expect 1 "$texts | .[-1] | test(\"^Server down: the board as of [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}$\")"
expect 1 "$rows | .[3] == \"$bob_classic\""

# Killed with SIGKILL once its game is queued, before it could go out; and
# (with the stand-in) killed between sending and hearing back, the service
# having listed the game. The next run sends both waiting games, each under
# its own id, and neither is listed twice.
classic 4 | sed 's/^wait-sent .*/wait 100000/' > "$work/killed.script"
"$exe" --headless --resources "$resources" --store "$work/ann.sqlite3" --scene ClassicPlay \
  --script "$work/killed.script" --scores "$url" > /dev/null 2>&1 &
game=$!
outbox() { python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM outbox").fetchone()[0])' "$work/ann.sqlite3" 2> /dev/null; }
for ((i = 0; i < 200; ++i)); do [[ $(outbox) == 2 ]] && break; sleep 0.05; done
kill -KILL "$game"
wait "$game" 2> /dev/null
[[ $(outbox) == 2 ]] || fail "the killed game's game should be queued ($(outbox) in the outbox)"
if [[ ! -x $scores_exe ]]; then
  start_service "$port" --hold
  printf 'wait-sent 60\n' | "$exe" --headless --resources "$resources" --store "$work/ann.sqlite3" \
    --script - --scores "$url" > /dev/null 2>&1 &
  game=$!
  for ((i = 0; i < 200; ++i)); do
    [[ $(jq '.posts | length' "$work/standin.json" 2> /dev/null) == 4 ]] && break
    sleep 0.05
  done
  kill -KILL "$game"
  wait "$game" 2> /dev/null
  stop_service
fi
start_service "$port"
play ann "$board" --scene LeaderboardPanel --mode 2 --scores "$url"
expect 1 '.scores.queued == 0 and .scores.listed == 2'

# A best of 9999 written into the store by hand: the next game lists its own
# score, and nothing near 9999 shows.
python3 - "$work/cat.sqlite3" << 'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE IF NOT EXISTS store(key TEXT PRIMARY KEY, value INTEGER NOT NULL)")
db.execute("INSERT OR REPLACE INTO store VALUES ('classic_high_score', 9999)")
db.commit()
PY
play cat "wait 20\nwait-sent 20\nsnapshot\n" --scene ClassicPlay --scores "$url"
expect 1 '.store.classic_high_score == 9999 and .scores.queued == 0'
play cat "$board" --scene LeaderboardPanel --mode 2 --scores "$url"
expect 1 "$texts | index(\"9999\") == null"

# Every game played is listed once.
if [[ ! -x $scores_exe ]]; then
  curl -s "$url/api/v1/posts" | jq -e '(.games | length) == 6 and (.posts | length) == 7' > /dev/null ||
    fail "six games should be listed once each: $(curl -s "$url/api/v1/posts" | jq -c '[.posts, [.games[].game]]')"
fi

# A second service that holds every answer back, then one that refuses
# Quick Runs as the service refuses those from a later level: the game is on
# its way, then not listed, and says why in the player's words; a tap on
# the line opens the mode's board.
second=$service
second_url=$url
standin_only=1 start_service 0 --hold
play eve "wait 20\nwait-sent 1\nsnapshot\n" --scene ClassicPlay --mode 2 --scores "$url"
expect 1 '.scene == "GameOverPanel" and .scores.fate == "sending"'
expect 1 "$texts | .[2] == \"Sending\u2026\""
stop_service
standin_only=1 start_service 0 --refuse-mode 1
play eve "wait 40\nwait-sent 20\nsnapshot\ntap 480 330\nframes 2\nsnapshot\n" --scene GamePlayScene --mode 1 --level 2 --scores "$url"
expect 1 '.scene == "GameOverPanel" and .scores.fate == "refused"'
expect 1 "$texts | .[2] == \"Not listed: Quick Run counts from level 1\""
expect 2 '.scene == "LeaderboardPanel" and .state.mode == 1'
stop_service
service=$second
url=$second_url

# Without a service: the panel says so, nothing is queued.
play dan "wait 20\nsnapshot\ntap 480 540\nframes 2\n" --scene ClassicPlay --mode 2
expect 1 '.scores.service == false and .scores.queued == 0 and .scores.fate == "none"'
expect 1 "$texts | length == 2"
play dan "frames 2\nsnapshot\n" --scene LeaderboardPanel --mode 1
expect 1 "$texts == [\"Quick Run\", \"No leaderboard server is set up\"]"

exit $((failures > 0))
