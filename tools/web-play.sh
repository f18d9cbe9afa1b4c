#!/usr/bin/env bash
# ./play --web: serves the web build and its scores from one address, with
# the scores service (huemunch-scores) of the release build, which replays
# every game sent with the release build's huemunch before listing it.
#   tools/web-play.sh [--bind ADDR] [--port N]
# By default only this machine can connect (127.0.0.1:8000); --bind 0.0.0.0
# lets a phone on the same network open the game at one of the printed URLs.
# The scores are kept in ~/.local/state/huemunch/scores.sqlite3 (beside the
# player's store, apart from the pictures a game installed with
# --prefix ~/.local keeps in ~/.local/share/huemunch, where they were kept
# before and whence they move); the service's log of requests goes to
# build/release/huemunch-scores.log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bind=127.0.0.1
port=8000
while (($#)); do
  case $1 in
    --bind) bind=${2:?--bind wants an address}; shift 2 ;;
    --port) port=${2:?--port wants a number}; shift 2 ;;
    *) echo "play --web: unknown option '$1' (--bind ADDR, --port N)" >&2; exit 2 ;;
  esac
done

"$top/tools/setup.sh" --packages release web
"$top/tools/setup.sh" web
# The game (which replays what is sent) as ./play builds it, so installing
# the release build works after either.
"$top/tools/setup.sh" release huemunch-scores game

data=${XDG_STATE_HOME:-$HOME/.local/state}/huemunch
[[ $data == /* ]] || data=$HOME/.local/state/huemunch
mkdir -p "$data"
old=${XDG_DATA_HOME:-$HOME/.local/share}/huemunch/scores.sqlite3
if [[ -f $old && ! -e $data/scores.sqlite3 ]]; then
  # The log before the database, so that the database never lands without it.
  for suffix in -wal -shm ""; do
    [[ ! -e $old$suffix ]] || mv -n "$old$suffix" "$data/scores.sqlite3$suffix"
  done
  echo "play --web: moved the scores from $old to $data/scores.sqlite3" >&2
fi
log=$top/build/release/huemunch-scores.log
host=$bind
[[ $bind == *:* ]] && host="[$bind]"
coproc scores {
  exec "$top/build/release/huemunch-scores" --listen "$host:$port" --db "sqlite:$data/scores.sqlite3" \
    --site "$top/build/web/site" 2>>"$log"
}
pid=$scores_PID
trap 'kill "$pid" 2>/dev/null || true' EXIT
if ! read -r line <&"${scores[0]}"; then
  wait "$pid" || true
  # The service's one line: a taken port, a database it can't open, ...
  tail -n 1 "$log" >&2
  exit 1
fi
port=${line##*:}

# This machine's addresses that a phone on the same network might reach.
addresses() {
  { getent ahostsv4 "$(hostname)" 2>/dev/null | awk '{print $1}'; hostname -I 2>/dev/null | tr ' ' '\n'; } |
    grep -E '^[0-9.]+$' | grep -v '^127\.' | sort -u
}
if [[ $bind == 0.0.0.0 ]]; then
  echo "Hue Munch: http://127.0.0.1:$port/"
  for address in $(addresses); do
    echo "           http://$address:$port/  (from a phone on the same network)"
  done
else
  echo "Hue Munch: http://$host:$port/"
fi
echo "Scores: $data/scores.sqlite3 (log: $log). Ctrl-C stops the server."
trap 'kill "$pid" 2>/dev/null || true; exit 0' INT TERM
wait "$pid"
