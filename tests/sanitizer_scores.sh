#!/usr/bin/env bash
# Under the address sanitizer (the asan preset): a run that talks to a scores
# service loads libcurl and OpenSSL, and the project's suppression file
# (tools/lsan-suppressions.txt) keeps what those libraries keep to the end of
# the process out of the leak report, so the run ends with status 0 and a
# leak of the game's own would still stand out. Other builds skip (77).
# $1: the huemunch executable, $2: the resources.
set -u
exe=$1
resources=$2
here=$(cd "$(dirname "$0")" && pwd)
if ! ldd "$exe" | grep -q 'libasan\.so'; then
  echo "SKIP: $exe is not built with the address sanitizer"
  exit 77
fi
source "$here/support/checks.sh"
service=
on_exit() { [[ -n $service ]] && kill "$service" 2>/dev/null; }
python3 "$here/support/scores_standin.py" >"$work/service.log" 2>&1 &
service=$!
url=
for ((i = 0; i < 200; ++i)); do
  url=$(sed -n 's/^listening on //p' "$work/service.log")
  [[ -n $url ]] && break
  sleep 0.05
done
[[ -n $url ]] || { echo "FAIL: the stand-in did not start" >&2; exit 1; }

printf 'frames 2\nwait-sent 5\nsnapshot\n' >"$work/script"
LSAN_OPTIONS="suppressions=$here/../tools/lsan-suppressions.txt" ASAN_OPTIONS=detect_leaks=1 \
  "$exe" --headless --resources "$resources" --store "$work/store.db" --scores "$url" \
  --scene LeaderboardPanel --mode 2 --script "$work/script" --snapshots "$work/snap.jsonl" \
  >/dev/null 2>"$work/err"
status=$?
if [[ $status -ne 0 ]] || grep -q 'LeakSanitizer' "$work/err"; then
  echo "FAIL: status $status with a scores service:" >&2
  cat "$work/err" >&2
  exit 1
fi
grep -q '"service": true' "$work/snap.jsonl" || { echo "FAIL: the run had no scores service" >&2; exit 1; }
echo "ok: no leak reported with a scores service"
