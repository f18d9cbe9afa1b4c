#!/usr/bin/env bash
# huemunch --replay-worker: a replay forked by the worker reaches exactly what
# a fresh process reaches (result and snapshots byte for byte, also for the
# worker's second child), each child gets its limits, its own process group
# and folder and none of the worker's descriptors, a hanging replay is
# killed on time, and malformed requests are refused without ending it.
# $1: the huemunch executable, $2: the resource folder.
set -u
exe=$1
resources=$2
source "$(dirname "$0")/support/checks.sh"
game_env=(env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)

# A real recording of a Classic game played by touches, with a snapshot after
# each input line.
score=$(python3 "$(dirname "$0")/scores/classic_recording.py" "$exe" "$work/rec.txt" 8 --resources "$resources") ||
  fail "recording: status $?"
awk '{ print } /^(frames|wait|down|up) /{ print "snapshot" }' "$work/rec.txt" >"$work/replay.txt"
"${game_env[@]}" "$exe" --headless --resources "$resources" --script "$work/replay.txt" --store "$work/fresh.db" \
  --result "$work/fresh.json" >/dev/null 2>"$work/fresh.err" || fail "fresh replay: status $?"
grep -q "\"score\": $score," "$work/fresh.json" || fail "the recording's game: $(cat "$work/fresh.json")"
[ "$(grep -c '^{' "$work/fresh.err")" -ge 8 ] || fail "too few snapshots: $(head -c 300 "$work/fresh.err")"

coproc worker { exec "${game_env[@]}" "$exe" --replay-worker --resources "$resources" 2>"$work/worker.err"; }
worker_pid=$worker_PID
to=${worker[1]}
from=${worker[0]}
read -r -t 10 line <&"$from"
[ "$line" = ready ] || fail "the worker's first line: '$line' $(cat "$work/worker.err")"
limits=$'cpu=2\tmemory=1073741824\tfiles=67108864'
# request NAME SCRIPT [FIELDS]: asks the worker to replay SCRIPT in $work/NAME/.
request() {
  mkdir -p "$work/$1"
  printf 'folder=%s\tscript=%s\tstore=%s\tresult=%s\terrors=%s\t%s\n' "$work/$1" "$2" "$work/$1/store.db" \
    "$work/$1/result.json" "$work/$1/errors.txt" "${3:-$limits$'\t'wall=10000}" >&"$to"
}
answer() { answer=; read -r -t 20 answer <&"$from"; }

for run in first second; do
  request "$run" "$work/replay.txt"
  answer
  [ "$answer" = "exited 0" ] || fail "$run replay in the worker: '$answer'"
  cmp -s "$work/fresh.json" "$work/$run/result.json" || fail "$run: another result: $(cat "$work/$run/result.json")"
  cmp -s "$work/fresh.err" "$work/$run/errors.txt" || fail "$run: other snapshots: $(cmp "$work/fresh.err" "$work/$run/errors.txt")"
done

# A script that never comes (a FIFO no one writes) hangs its replay.
mkfifo "$work/never"
started=$(date +%s%N)
request hang "$work/never" "$limits"$'\twall=1500'
sleep 0.5
child=$(tr -d ' ' <"/proc/$worker_pid/task/$worker_pid/children")
if [ -n "$child" ] && [ -d "/proc/$child" ]; then
  grep -Eq '^Max cpu time +2 +3 ' "/proc/$child/limits" || fail "cpu limit: $(grep cpu "/proc/$child/limits")"
  grep -Eq '^Max address space +1073741824 +1073741824 ' "/proc/$child/limits" || fail "memory limit"
  grep -Eq '^Max file size +67108864 +67108864 ' "/proc/$child/limits" || fail "file size limit"
  grep -Eq '^Max core file size +0 +0 ' "/proc/$child/limits" || fail "core limit"
  [ "$(ps -o pgid= -p "$child" | tr -d ' ')" = "$child" ] || fail "the replay's process group"
  [ "$(readlink "/proc/$child/cwd")" = "$work/hang" ] || fail "the replay's folder: $(readlink "/proc/$child/cwd")"
  for fd in "/proc/$child/fd/"*; do
    case "$(basename "$fd"):$(readlink "$fd")" in
      0:/dev/null | 1:/dev/null | 2:"$work/hang/errors.txt" | *:"$work/never") ;;
      *) fail "the replay holds $fd -> $(readlink "$fd")" ;;
    esac
  done
else
  fail "no replay child of the worker: '$child'"
fi
answer
elapsed=$((($(date +%s%N) - started) / 1000000))
[ "$answer" = timeout ] || fail "a hanging replay: '$answer'"
[ "$elapsed" -ge 1400 ] && [ "$elapsed" -lt 5000 ] || fail "a hanging replay ended after $elapsed ms"
[ -z "$(tr -d ' ' <"/proc/$worker_pid/task/$worker_pid/children")" ] || fail "the hanging replay is still there"

# Address space for nothing: the replay fails, the worker doesn't.
request memory "$work/replay.txt" $'cpu=2\tmemory=1048576\tfiles=67108864\twall=10000'
answer
[[ "$answer" =~ ^(exited\ [1-9][0-9]*|signalled\ [0-9]+)$ ]] || fail "a replay without memory: '$answer'"

# Malformed requests.
while IFS='|' read -r what line reason; do
  printf '%s\n' "${line//\\t/$'\t'}" >&"$to"
  answer
  [ "$answer" = "refused $reason" ] || fail "$what: '$answer', not 'refused $reason'"
done <<'EOF'
empty||no folder
relative|folder=a\tscript=/a/s|a relative folder
no paths|cpu=2\tmemory=0\tfiles=1\twall=1|no folder
twice|folder=/a\tfolder=/b|a field twice
no equals|folder|a field without '='
no result|folder=/a\tscript=/a/s\tstore=/a/t\terrors=/a/e|no result
no wall|folder=/a\tscript=/a/s\tstore=/a/t\tresult=/a/r\terrors=/a/e\tcpu=2\tmemory=0\tfiles=1|no number for wall
not a number|folder=/a\tscript=/a/s\tstore=/a/t\tresult=/a/r\terrors=/a/e\tcpu=2s\tmemory=0\tfiles=1\twall=9|no number for cpu
no time|folder=/a\tscript=/a/s\tstore=/a/t\tresult=/a/r\terrors=/a/e\tcpu=0\tmemory=0\tfiles=1\twall=9|a limit of 0
unknown|folder=/a\tscript=/a/s\tstore=/a/t\tresult=/a/r\terrors=/a/e\tcpu=2\tmemory=0\tfiles=1\twall=9\tuser=root|an unknown field user
EOF
request after "$work/replay.txt"
answer
[ "$answer" = "exited 0" ] && cmp -s "$work/fresh.json" "$work/after/result.json" ||
  fail "a replay after the refusals: '$answer'"

# A request over 64 KiB is refused once, and the worker goes on with the next;
# a replay whose store is ":memory:" writes no store.
{ head -c 70000 /dev/zero | tr '\0' x; printf '\n'; } >&"$to"
answer
[ "$answer" = "refused a request longer than 64 KiB" ] || fail "an oversized request: '$answer'"
mkdir -p "$work/memory-store"
printf 'folder=%s\tscript=%s\tstore=:memory:\tresult=%s\terrors=%s\t%s\n' "$work/memory-store" "$work/replay.txt" \
  "$work/memory-store/result.json" "$work/memory-store/errors.txt" "$limits"$'\t'wall=10000 >&"$to"
answer
[ "$answer" = "exited 0" ] && cmp -s "$work/fresh.json" "$work/memory-store/result.json" ||
  fail "a replay after an oversized request, on a store in memory: '$answer'"
[ "$(ls "$work/memory-store")" = "$(printf 'errors.txt\nresult.json')" ] ||
  fail "a replay on a store in memory wrote: $(ls "$work/memory-store")"

# The last request needs no line end: it is answered when the input ends,
# and the worker then ends with it.
mkdir -p "$work/last"
printf 'folder=%s\tscript=%s\tstore=%s\tresult=%s\terrors=%s\t%s' "$work/last" "$work/replay.txt" "$work/last/store.db" \
  "$work/last/result.json" "$work/last/errors.txt" "$limits"$'\t'wall=10000 >&"$to"
exec {to}>&-
answer
[ "$answer" = "exited 0" ] && cmp -s "$work/fresh.json" "$work/last/result.json" ||
  fail "a last request without a line end: '$answer'"
wait "$worker_pid"
status=$?
[ "$status" = 0 ] || fail "the worker's status at the end of its input: $status"

# It takes no run's options.
out=$("$exe" --replay-worker --headless 2>&1)
status=$?
[ "$status" = 2 ] && [ "$out" = "huemunch: --replay-worker takes no option but --resources" ] ||
  fail "--replay-worker --headless: $status '$out'"

[ "$failures" = 0 ] && echo "replay worker: all checks passed"
exit $((failures > 0))
