#!/usr/bin/env bash
# The game inside the Java host: a touch beside the main menu's buttons asks
# the host for an advert, and Back asks it to hide the advert once and ends the
# process with status 0 from native code, with the host's line already out.
# $1: the huemunch executable (huemunch-host lies next to it), $2: the resources.
set -u
host="$(dirname "$1")/huemunch-host"
resources=$2
[[ -x $host ]] || { echo "FAIL: no $host" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/script" <<'SCRIPT'
wait 0.5
# The top left corner is frame, not button.
tap 10 10
wait 0.2
key back
SCRIPT

# The store's name also checks that the command line reaches the game as the
# same bytes, characters outside the BMP included.
store="$work/ünï 😀.sqlite3"
LC_ALL=C.UTF-8 timeout 120 "$host" --headless --resources "$resources" --store "$store" \
  --script "$work/script" >"$work/out" 2>"$work/err"
status=$?

fail=0
if [[ $status -ne 0 ]]; then
  echo "FAIL: exit status $status, expected 0" >&2
  fail=1
fi
hides=$(grep -cx 'host: hideAd' "$work/err")
if [[ $hides -ne 1 ]]; then
  echo "FAIL: 'host: hideAd' written $hides times, expected once" >&2
  fail=1
fi
shows=$(grep -cx 'host: showAd' "$work/err")
if [[ $shows -ne 1 ]]; then
  echo "FAIL: 'host: showAd' written $shows times, expected once" >&2
  fail=1
fi
if [[ $(grep -x 'host: [a-zA-Z]*' "$work/err" | tr '\n' ' ') != "host: showAd host: hideAd " ]]; then
  echo "FAIL: the host's calls came in the wrong order" >&2
  fail=1
fi
if [[ ! -e $store ]]; then
  echo "FAIL: no store at $store:" $(ls "$work") >&2
  fail=1
fi
if ((fail)); then
  echo "--- stderr:" >&2
  cat "$work/err" >&2
  exit 1
fi
echo "ok: showAd, then hideAd once and exit status 0"
