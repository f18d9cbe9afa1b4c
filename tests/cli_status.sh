#!/usr/bin/env bash
# Exit statuses and streams of the executable, as tools that drive it see them.
# $1: the huemunch executable, $2: the resource folder.
set -u
exe=$1
resources=$2
source "$(dirname "$0")/support/checks.sh"

# run NAME EXPECTED-STATUS ARGS... ; standard input is the script if any.
run() {
  local name=$1 expected=$2
  shift 2
  "$exe" "$@" >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  [[ $status -eq $expected ]] || fail "$name: status $status, expected $expected ($(head -c 300 "$work/$name.err"))"
}

game=(--headless --resources "$resources" --store "$work/store.db")

# --- the command line ---------------------------------------------------------
run unknown 2 --fullscreen
[[ $(wc -l <"$work/unknown.err") -eq 1 ]] || fail "unknown option: not one line on stderr"
[[ ! -s "$work/unknown.out" ]] || fail "unknown option: something on stdout"
for bad in "--frame 720" "--frame 0x640" "--frame 720x" "--frame" "--mode two" "--level"; do
  # shellcheck disable=SC2086
  run badvalue 2 $bad
  [[ $(wc -l <"$work/badvalue.err") -eq 1 ]] || fail "'$bad': not one line on stderr"
done
run help 0 --help
grep -q -- '--snapshots FILE' "$work/help.out" || fail "--help: usage not on stdout"
run version 0 --version
[[ $(head -1 "$work/version.out") == "huemunch 0.1.0" ]] || fail "--version printed '$(cat "$work/version.out")'"
[[ $(sed -n '2,$p' "$work/version.out") =~ ^rules\ [0-9a-f]{12}$ ]] || fail "--version: no 'rules ID' second line"
# The spellings people type: a value after '=', -h for --help. Each case:
# status, what stdout or stderr must hold, the arguments.
while IFS='|' read -r status says args; do
  # shellcheck disable=SC2086
  printf 'wait 0.1\nsnapshot\n' | run spelling "$status" $args
  grep -qF -- "$says" "$work/spelling.out" "$work/spelling.err" || fail "'$args': no '$says' ($(head -c 200 "$work/spelling.err"))"
  ((status == 0)) || [[ $(wc -l <"$work/spelling.err") -eq 1 ]] || fail "'$args': not one line on stderr"
done <<CASES
0|--snapshots FILE|-h
0|"frame": [720, 1280]|--headless --resources=$resources --store=$work/spelling.db --frame=720x1280 --script=-
0|"state": {"mode": 2, "level": -3|--headless --resources $resources --store $work/spelling.db --mode=2 --level=-3 --scene=LevelScene --script -
2|--frame wants WxH|--frame=720
2|--frame wants WxH|--frame=
2|--scene needs a non-empty value|--scene=
2|--headless takes no value|--headless=yes
2|unknown option '--fr'|--fr 720x1280
2|unknown option '-x'|-x
2|unknown option '--'|--
CASES

run scene 2 "${game[@]}" --scene NoSuchScreen --script /dev/null
grep -q "unknown scene 'NoSuchScreen'" "$work/scene.err" || fail "unknown scene: no message"
# --list-scenes: the screens, one a line, each one that --scene opens (a
# layer such as PopupLayer over the screen it belongs to; in Classic, which
# the three-colour instructions want).
run list 0 --list-scenes
grep -qx MainMenuScene "$work/list.out" || fail "--list-scenes: no MainMenuScene in $(tr '\n' ' ' <"$work/list.out")"
while read -r scene; do
  printf 'snapshot\n' | run "list-$scene" 0 --headless --resources "$resources" --store :memory: --mode 2 --scene "$scene" \
    --script - --snapshots "$work/list-$scene.jsonl"
  grep -q "\"$scene\"" "$work/list-$scene.jsonl" || fail "--scene $scene from --list-scenes opened no $scene"
done <"$work/list.out"

# --- scripts --------------------------------------------------------------------
printf 'snapshot\nwait 1\nframes x\nsnapshot\n' >"$work/bad.txt"
run badscript 2 "${game[@]}" --script "$work/bad.txt" --snapshots "$work/bad.jsonl"
grep -q '^script:3: ' "$work/badscript.err" || fail "bad script: no 'script:3:' line"
[[ ! -s "$work/bad.jsonl" ]] || fail "bad script: a snapshot was written, so something ran"
[[ ! -e "$work/store.db" ]] || fail "bad script: the store was opened"
[[ ! -s "$work/badscript.out" ]] || fail "bad script: the game started (stdout not empty)"

# A header naming a screen the game doesn't have: refused before the start.
"$exe" --version | sed -n 's/^rules /rules /p' >"$work/header.txt"
printf 'scene NoSuchScreen\nsnapshot\n' >>"$work/header.txt"
run headerscene 2 "${game[@]}" --script "$work/header.txt" --snapshots "$work/header.jsonl"
grep -q "^script:2: unknown scene 'NoSuchScreen' (one of " "$work/headerscene.err" || fail "header scene: $(cat "$work/headerscene.err")"
[[ ! -s "$work/header.jsonl" ]] || fail "header scene: something ran"

run noscript 2 "${game[@]}" --script "$work/missing.txt"
run folderscript 2 "${game[@]}" --script "$work"
grep -q '^script:0: ' "$work/folderscript.err" || fail "a folder as script: no 'script:0:' line"
# Unseen with nothing to end it, a run would go on until killed.
run headlessalone 2 "${game[@]}"
[[ $(wc -l <"$work/headlessalone.err") -eq 1 ]] || fail "--headless alone: not one line on stderr"
printf 'frames 18446744073709551615\n' | run endless 2 "${game[@]}" --script -
grep -q '^script:1: ' "$work/endless.err" || fail "endless frames: no 'script:1:' line"

# A script from a pipe runs as it arrives: the first snapshot is out while
# the writer still holds the rest back, and a script that never ends plays
# in bounded memory.
(printf 'wait 0.1\nsnapshot\n'; sleep 3; printf 'key back\n') |
  "$exe" "${game[@]}" --script - --snapshots "$work/stream.jsonl" >/dev/null 2>&1 &
game_pid=$!
for ((i = 0; i < 50; i++)); do [[ -s "$work/stream.jsonl" ]] && break; sleep 0.05; done
[[ -s "$work/stream.jsonl" ]] && kill -0 "$game_pid" 2>/dev/null ||
  fail "a piped script: no snapshot while its writer waited"
wait "$game_pid" || fail "a piped script ending in key back: status $?"
yes 'frames 1' | "$exe" "${game[@]}" --script - 2>/dev/null >/dev/null &
game_pid=$!
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$game_pid/status" 2>/dev/null; }
sleep 1
before=$(rss)
sleep 2
after=$(rss)
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
# (Read whole first, the same input grows by some 60 MB a second.)
[[ -n "$before" && -n "$after" ]] || fail "yes 'frames 1' |: the game did not keep running"
((${after:-0} - ${before:-0} < 20000)) || fail "yes 'frames 1' |: $before kB, then $after kB 2 s later"

# A stream's bad line ends the run where it stands, with the lines before it
# played; a line without end stops at the line-length bound.
printf 'wait 0.1\nsnapshot\njump\nsnapshot\n' | run streambad 2 "${game[@]}" --script - --snapshots "$work/streambad.jsonl"
[[ $(cat "$work/streambad.err") == "script:3: unknown command 'jump'" ]] || fail "a piped bad line: $(cat "$work/streambad.err")"
[[ $(wc -l <"$work/streambad.jsonl") -eq 1 ]] || fail "a piped bad line: the lines before it did not run"
{ printf 'wait 0.1\n'; yes | tr -d '\n'; } | timeout 20 "$exe" "${game[@]}" --script - >/dev/null 2>"$work/endless.err"
status=$?
[[ $status -eq 2 ]] || fail "a line without end: status $status"
[[ $(cat "$work/endless.err") == "script:2: the line is longer than 4096 bytes" ]] || fail "a line without end: $(cat "$work/endless.err")"

# --store that isn't a regular file: one message, and the game plays on in
# memory instead of waiting in open() for a FIFO's writer.
mkfifo "$work/store.fifo"
printf 'wait 0.1\nsnapshot\n' | timeout 20 "$exe" --headless --resources "$resources" --store "$work/store.fifo" \
  --script - --snapshots "$work/fifo.jsonl" >/dev/null 2>"$work/fifo.err"
status=$?
[[ $status -eq 0 ]] || fail "--store FIFO: status $status"
[[ $(grep -c 'store.fifo is a FIFO, not a file; playing on in memory' "$work/fifo.err") -eq 1 ]] || fail "--store FIFO: $(cat "$work/fifo.err")"
[[ $(wc -l <"$work/fifo.jsonl") -eq 1 ]] || fail "--store FIFO: the game did not play"

# Output that can't be written: one line naming the file, the run goes on to
# its end (or to Back), and the status says something was lost.
printf 'snapshot\nwait 0.1\nsnapshot\n' | run fullsnap 1 "${game[@]}" --script - --snapshots /dev/full
[[ $(grep -c '/dev/full' "$work/fullsnap.err") -eq 1 ]] || fail "/dev/full: not one line naming it"
[[ $(cat "$work/fullsnap.out") == "In HD1" ]] || fail "/dev/full: the run did not go on"
printf 'snapshot\nkey back\n' | run fullback 1 "${game[@]}" --script - --snapshots /dev/full
long=$(printf 'n%.0s' {1..300})
printf 'screenshot %s\nwait 0.1\nsnapshot\n' "$long" |
  run longshot 1 "${game[@]}" --script - --screenshots "$work" --snapshots "$work/longshot.jsonl"
[[ $(grep -c "$long" "$work/longshot.err") -eq 1 ]] || fail "long screenshot name: not one line naming it"
[[ $(wc -l <"$work/longshot.jsonl") -eq 1 ]] || fail "long screenshot name: the run did not go on"

# --result: one line at every way the run ends; a file that can't be made
# stops the run before it starts, one that can't be written is said once.
while read -r name status script; do
  printf '%b' "$script" | run "result-$name" "$status" "${game[@]}" --script - --result "$work/$name.result"
  jq -e '.steps == 61 and .gamesFinished == 0 and .lastGame == null and (.rules | test("^[0-9a-f]{12}$"))' \
    "$work/$name.result" >/dev/null || fail "--result at $name: '$(cat "$work/$name.result")'"
done <<'CASES'
end 0 wait 1\nframes 1\n
back 0 wait 1\nkey back\nframes 5\n
CASES
printf 'wait 1\n' | run result-full 1 "${game[@]}" --script - --result /dev/full
[[ $(grep -c '/dev/full' "$work/result-full.err") -eq 1 ]] || fail "--result /dev/full: not one line naming it"
printf 'wait 1\nkey back\n' | run result-fullback 1 "${game[@]}" --script - --result /dev/full
run result-nofolder 1 "${game[@]}" --script /dev/null --result "$work/no/such/folder/r.json"
[[ ! -s "$work/result-nofolder.out" ]] || fail "--result in a missing folder: the game started"

# A recording that can't be written: a full disk from the start stops the
# run before it starts; one that fills during the run (a file size limit
# here) is said once, the run goes on, and the status is 1, through Back too.
printf 'wait 0.1\nsnapshot\n' | run fullrecord 1 "${game[@]}" --script - --record /dev/full
[[ $(grep -c "can't record to /dev/full" "$work/fullrecord.err") -eq 1 ]] || fail "--record /dev/full: $(cat "$work/fullrecord.err")"
[[ ! -s "$work/fullrecord.out" ]] || fail "--record /dev/full: the game started"
taps=$(for i in {1..100}; do echo "tap $i 100"; done)
for end in 'wait 0.1' 'key back'; do
  printf '%s\nsnapshot\n%s\n' "$taps" "$end" |
    (trap '' XFSZ; ulimit -f 1; exec "$exe" --headless --resources "$resources" --store :memory: --script - \
      --record "$work/limited.rec" --snapshots /dev/stdout) 2>"$work/limited.err" | grep -c '^{' >"$work/limited.out"
  status=${PIPESTATUS[1]}
  [[ $status -eq 1 ]] || fail "recording past the size limit, then '$end': status $status"
  [[ $(grep -c "can't record to $work/limited.rec" "$work/limited.err") -eq 1 ]] ||
    fail "recording past the size limit: $(cat "$work/limited.err")"
  [[ $(cat "$work/limited.out") -eq 1 ]] || fail "recording past the size limit: the run did not go on"
done

printf 'snapshot\nkey back\nframes 1\nsnapshot\n' |
  run back 0 "${game[@]}" --script - --snapshots "$work/back.jsonl"
[[ $(wc -l <"$work/back.jsonl") -eq 1 ]] || fail "key back: $(wc -l <"$work/back.jsonl") snapshots, expected the one before it"

printf 'snapshot\nkey menu\nkey enter\nkey left\nkey play\nframes 2\nsnapshot\n' |
  run menu 0 "${game[@]}" --script - --snapshots "$work/menu.jsonl"
if [[ $(wc -l <"$work/menu.jsonl") -eq 2 ]]; then
  before=$(head -1 "$work/menu.jsonl" | jq -c '[.scene, .paused, .root]')
  after=$(tail -1 "$work/menu.jsonl" | jq -c '[.scene, .paused, .root]')
  [[ "$before" == "$after" ]] || fail "key menu changed the screen"
else
  fail "key menu: expected 2 snapshots"
fi

# Standard output carries the game's own lines only; snapshots default to stderr.
printf 'wait 0.1\nsnapshot\n' | run streams 0 "${game[@]}" --script -
[[ $(cat "$work/streams.out") == "In HD1" ]] || fail "stdout: '$(head -c 200 "$work/streams.out")'"
grep '^{' "$work/streams.err" | jq -e '.step == 6' >/dev/null || fail "no snapshot on stderr"

# A run that ends while the scores client is still starting (a short run whose
# game was just queued) ends the client's thread before the process's exit
# handlers tear down the TLS library under it: that was a crash in about one
# run in five on one core. Twenty short runs of two games each.
printf 'autoplay on\nwait 8\nautoplay off\nwait 20\ntap 533 490\nwait 2\ntap 533 240\nwait 1\ntap 533 400\nwait 1\ntap 480 427\nwait 0.5\nautoplay on\nwait 30\nautoplay off\nwait 20\n' >"$work/two-games"
crashed=0
for i in $(seq 20); do
  rm -f "$work/queued.db"
  taskset -c 0 "$exe" "${game[@]:0:3}" --store "$work/queued.db" --scene ClassicPlay --script "$work/two-games" \
    --scores http://127.0.0.1:9 >/dev/null 2>"$work/queued.err" || crashed=$((crashed + 1))
done
((crashed == 0)) || fail "$crashed of 20 short runs with a scores service ended in failure: $(tail -c 300 "$work/queued.err")"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "cli_status: all checks passed"
