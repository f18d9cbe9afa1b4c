#!/usr/bin/env bash
# A finger held while the game goes to the background, in a script run by the
# executable and by the Java host: once back, the button it held is up and the
# next tap opens what it should, the level-complete popup's continue still
# continues, and the monster lets go of the taken finger's colour.
# $1: the huemunch executable (huemunch-host lies next to it), $2: the resources.
set -u
exe=$1
resources=$2
host="$(dirname "$1")/huemunch-host"
source "$(dirname "$0")/support/checks.sh"

# At 960 x 640 a design unit is two pixels, y from the top: the main menu's
# Play at (533, 240) and Scores at (533, 400); the popup's continue in the
# middle, a little low.
cat >"$work/menu.script" <<'SCRIPT'
frames 2
down 0 533 240
frames 1
background
frames 3
foreground
up 0 533 240
frames 1
snapshot
tap 533 400
snapshot
SCRIPT
cat >"$work/field.script" <<'SCRIPT'
frames 2
down 0 900 400
down 1 100 400
frames 1
snapshot
background
foreground
frames 1
snapshot
SCRIPT

# scenes FILE: the scene of every snapshot line, and the monster's picture
# where there is one.
scenes() {
  python3 - "$1" <<'PY'
import json, sys
def monster(n):
    if str(n.get('picture', '')).startswith('monster-'):
        return n['picture']
    for c in n.get('children') or []:
        m = monster(c)
        if m:
            return m
    return None
for line in open(sys.argv[1]):
    s = json.loads(line)
    m = monster(s['root'])
    print(s['scene'] + (' ' + m if m else ''))
PY
}

check() { # NAME, then the command that runs the game
  local name=$1
  shift
  "$@" --headless --resources "$resources" --store "$work/$name.db" --script "$work/menu.script" \
    --snapshots "$work/$name-menu.jsonl" >/dev/null 2>"$work/$name.err" ||
    fail "$name: the menu script ended with status $? ($(head -c 300 "$work/$name.err"))"
  local got
  got=$(scenes "$work/$name-menu.jsonl" | tr '\n' ' ')
  [[ $got == "MainMenuScene ScoresMainPlay " ]] ||
    fail "$name: Play held through the background, then Scores tapped: '$got', expected the score picker"

  "$@" --headless --resources "$resources" --store "$work/$name.db" --scene ClassicPlay --mode 2 \
    --script "$work/field.script" --snapshots "$work/$name-field.jsonl" >/dev/null 2>"$work/$name.err" ||
    fail "$name: the field script ended with status $? ($(head -c 300 "$work/$name.err"))"
  got=$(scenes "$work/$name-field.jsonl" | tr '\n' ' ')
  [[ $got == "ClassicPlay monster-2.png ClassicPlay monster-1.png " ]] ||
    fail "$name: two fingers held through the background: '$got', expected purple, then green"
}

check executable "$exe"
if [[ -x $host ]]; then
  check java-host timeout 120 "$host"
else
  fail "no $host"
fi

((failures == 0)) || exit 1
echo "ok: a finger held through the background leaves the menu answering and the monster green, natively and in the Java host"
