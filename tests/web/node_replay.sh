#!/usr/bin/env bash
# One recording (a whole run's, and a game's own), replayed by the native game
# and by its WebAssembly build under node, gives the same snapshots line for
# line and the same result: no
# difference of compiler, C library or floating point between the builds
# changes what a game scores.
# $1: huemunch-node.js, $2: the resource folder; $HUEMUNCH_NATIVE: the native
# executable (default build/ci/huemunch, which ./test builds first).
set -u
node_game=$1
resources=$2
native=${HUEMUNCH_NATIVE:-$(cd "$(dirname "$0")/../.." && pwd)/build/ci/huemunch}
if [[ ! -x "$native" ]]; then
  echo "FAIL: no native game at $native (build the ci preset first)" >&2
  exit 1
fi
source "$(dirname "$0")/../support/checks.sh"

[[ $("$native" --version) == $(node "$node_game" --version) ]] ||
  fail "the builds differ in version or rules: $("$native" --version) / $(node "$node_game" --version)"

# A Quick Run from level 1: the built-in player for two and a half minutes
# (level-ups, their popups, faster candies), then fingers at random with a
# trip to the background and a resize on the way, and now and then a tap
# where the level-complete popup's button is, until the energy is spent.
# (The built-in player aims at the candy with the least time left, which
# reads std::hypot, whose last bit may differ between the two C libraries;
# candies fall at least 0.7 s apart, so no such bit changes its choice.)
# continue_at FRAME: the level-complete popup's button there, in screen pixels.
continue_at() {
  printf 'snapshot\n' | "$native" --headless --resources "$resources" --store :memory: --frame "$1" \
    --scene PopupLayer --script - --snapshots /dev/stdout 2>/dev/null | grep '^{' |
    jq -r '.view as $v | [.. | objects | select(.picture? == "continue.png")][0] |
      "\((.wx - $v.origin[0]) * $v.scale) \($v.screen[1] - (.wy - $v.origin[1]) * $v.scale)"'
}
read -r cx cy <<<"$(continue_at 960x640)"
read -r px py <<<"$(continue_at 720x1280)"
awk -v cx="$cx" -v cy="$cy" -v px="$px" -v py="$py" 'BEGIN {
  srand(16)
  print "autoplay on\nwait 150\nautoplay off"
  for (i = 0; i < 400; i++) {
    if (rand() < 0.1) print "tap " cx " " cy
    x = (rand() < 0.5) ? 200 + int(rand() * 200) : 560 + int(rand() * 200)
    if (rand() < 0.4) { print "wait " (0.2 + int(rand() * 8) / 10); continue }
    print "down 0 " x " " 100 + int(rand() * 400) ".5"
    print "frames " 1 + int(rand() * 50)
    if (rand() < 0.2) print "move 0 " x + 7.25 " 300"
    print "up 0 " x " 300"
    print "frames " int(rand() * 30)
    if (i == 60) print "background\nwait 1\nforeground"
    if (i == 120) { print "resize 720x1280"; cx = px; cy = py }
  }
}' >"$work/input"
"$native" --headless --resources "$resources" --store "$work/store.db" --scene GamePlayScene --mode 1 \
  --level 1 --record "$work/game.rec" --script "$work/input" >/dev/null 2>"$work/record.err" ||
  fail "recording: $(cat "$work/record.err")"

# replay_both RECORDING NAME: the recording with a snapshot after every line
# of input and every second between, replayed by both builds into
# $work/NAME.native.jsonl and $work/NAME.node.jsonl, with their results beside.
replay_both() {
  awk '/^frames / { for (n = $2; n > 60; n -= 60) print "frames 60\nsnapshot"; print "frames " n "\nsnapshot"; next }
    { print } !/^(#|rules|frame|scene|mode|level|mute|store|insets|draws)/ { print "snapshot" }' "$1" >"$work/$2.replay"
  local build game
  for build in native node; do
    if [[ $build == native ]]; then game=("$native"); else game=(node "$node_game"); fi
    "${game[@]}" --headless --resources "$resources" --script "$work/$2.replay" \
      --snapshots "$work/$2.$build.jsonl" --result "$work/$2.$build.result" >/dev/null 2>"$work/$build.err" ||
      fail "$build replay of $2: $(head -c 300 "$work/$build.err")"
  done
}
replay_both "$work/game.rec" run

# The fingers may go on to start other games from the menus; the Quick Run
# must have ended among them.
jq -se 'any(.[]; .lastGame.mode == 1 and .lastGame.startLevel == 1 and .lastGame.score > 100)' \
  "$work/run.native.jsonl" >/dev/null || fail "the recording holds no finished Quick Run game: $(cat "$work/run.native.result")"
lines=$(wc -l <"$work/run.native.jsonl")
((lines > 500)) || fail "only $lines snapshots"
cmp -s "$work/run.native.result" "$work/run.node.result" ||
  fail "results differ: $(cat "$work/run.native.result") / $(cat "$work/run.node.result")"
if ! cmp -s "$work/run.native.jsonl" "$work/run.node.jsonl"; then
  first=$(cmp "$work/run.native.jsonl" "$work/run.node.jsonl" | sed -n 's/.* line \([0-9]*\).*/\1/p')
  fail "snapshot ${first:-?} of $lines differs"
  diff <(sed -n "${first:-1}p" "$work/run.native.jsonl" | tr ',' '\n') \
    <(sed -n "${first:-1}p" "$work/run.node.jsonl" | tr ',' '\n') | head -20 >&2
fi

# A game's own recording, as the game sends it: the second game of a run
# (from the menus, its header naming where the candies' sequence stood), kept
# in the outbox of a run whose service can't be reached, replays the same in
# both builds.
to_classic='tap 533 240\nwait 1\ntap 533 400\nwait 1\ntap 480 427\nwait 0.5\n'
printf "autoplay on\nwait 8\nautoplay off\nwait 20\ntap 533 490\nwait 2\n${to_classic}autoplay on\nwait 30\nautoplay off\nwait 20\n" \
  >"$work/run"
"$native" --headless --resources "$resources" --store "$work/run.db" --scene ClassicPlay --script "$work/run" \
  --scores http://127.0.0.1:9 >/dev/null 2>"$work/run.err" || fail "the run of two games: $(cat "$work/run.err")"
python3 -c 'import json, sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute("SELECT body FROM outbox ORDER BY seq").fetchall()
sys.stdout.write(json.loads(rows[-1][0])["record"] if len(rows) == 2 else "")' "$work/run.db" >"$work/second.rec"
grep -Eq '^draws [1-9][0-9]*$' "$work/second.rec" || fail "no second game's recording: $(head -c 300 "$work/second.rec")"
replay_both "$work/second.rec" second
jq -e '.lastGame.mode == 2 and .lastGame.score > 20' "$work/second.native.result" >/dev/null ||
  fail "the second game's recording: $(cat "$work/second.native.result")"
cmp -s "$work/second.native.result" "$work/second.node.result" ||
  fail "a game's recording: results differ: $(cat "$work/second.native.result") / $(cat "$work/second.node.result")"
cmp -s "$work/second.native.jsonl" "$work/second.node.jsonl" ||
  fail "a game's recording: snapshots differ: $(cmp "$work/second.native.jsonl" "$work/second.node.jsonl")"

((failures)) && exit 1
echo "node replay: $lines snapshots the same natively and in WebAssembly under node, and a game's own recording too"
