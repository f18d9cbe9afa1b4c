#!/usr/bin/env bash
# The game inside the Java host buzzes the phone on a miss, once with each
# miss's sound, and not at all with the sound off. A game with no finger on
# the screen: the green monster misses every candy of another colour.
# $1: the huemunch executable (huemunch-host lies next to it), $2: the resources.
set -u
host="$(dirname "$1")/huemunch-host"
resources=$2
[[ -x $host ]] || { echo "FAIL: no $host" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'wait 30\nsnapshot\n' >"$work/script"

fail=0
for name in "sound on" --mute; do
  args=()
  [[ $name == --mute ]] && args=(--mute)
  timeout 120 "$host" --headless --resources "$resources" --store :memory: --scene GamePlayScene \
    "${args[@]}" --script "$work/script" --snapshots "$work/snapshots" >"$work/out" 2>"$work/err"
  buzzes=$(grep -cx 'host: buzz' "$work/err")
  # With the sound on the headless game logs the miss sounds; muted, the
  # same game misses as often and stays silent.
  expected=0
  if [[ $name != --mute ]]; then
    expected=$(grep -o '"miss"' "$work/snapshots" | wc -l)
    if [[ $expected -lt 2 ]]; then
      echo "FAIL: only $expected misses in 30 s" >&2
      fail=1
    fi
  fi
  if [[ $buzzes -ne $expected ]]; then
    echo "FAIL: $name: 'host: buzz' written $buzzes times, expected $expected" >&2
    sed 's/^/  /' "$work/err" | tail -20 >&2
    fail=1
  fi
done
exit $fail
