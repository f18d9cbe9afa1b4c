#!/usr/bin/env python3
"""A script of touches that plays a game as the built-in player did: read
from the snapshots of a run of the built-in player, one after every step,
it holds a finger on the left half for purple and on the right half for
orange, at the steps where the player's monster changed colour. Played from
the same start it catches the same candies, with no built-in player in the
recording (the scores service lists no game the built-in player played).

  touches_of_autoplay.py SNAPSHOTS.jsonl WIDTH HEIGHT > touches.script
"""
import json
import sys


def monster(node):
    if node.get('kind') == 'sprite' and str(node.get('picture', '')).startswith('monster-'):
        return int(node['picture'][len('monster-')])
    for child in node.get('children') or []:
        found = monster(child)
        if found:
            return found
    return None


path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
held, last_step, out = 1, 0, []
y = height * 0.85
with open(path) as f:
    for line in f:
        snap = json.loads(line)
        if not snap.get('root'):
            continue
        colour = monster(snap['root']) or 1
        if colour == held:
            continue
        # The touch that made this colour was applied in this snapshot's step.
        step = snap['step']
        if step - 1 > last_step:
            out.append(f'frames {step - 1 - last_step}')
        if held != 1:
            out.append(f'up 1 {width * (0.25 if held == 2 else 0.75):.0f} {y:.0f}')
        if colour != 1:
            out.append(f'down 1 {width * (0.25 if colour == 2 else 0.75):.0f} {y:.0f}')
        held, last_step = colour, step - 1
print('\n'.join(out))
