#!/usr/bin/env python3
"""Makes a real recorded Classic game played by touches alone (no built-in
player), the way a person would send it: the game itself is the oracle. For
each quarter second it picks a finger (none: green, left half: purple, right
half: orange) under which the game goes on, replaying from the start each
time; after SECONDS of play the finger lifts and the next candy that isn't
green ends the game. The real game then plays that script with --record.

  classic_recording.py GAME OUT [SECONDS] [--resources DIR]
Prints the score the recording ends with.
"""
import json
import os
import subprocess
import sys
import tempfile

SEGMENT = 15  # steps: shorter than the half second between two candies
FINGERS = {0: None, 1: (240, 320), 2: (720, 320)}  # on the default 960x640 screen


def script(choices, tail=''):
    lines, held = [], None
    for c in choices:
        at = FINGERS[c]
        if at != held:
            if held:
                lines.append(f'up 0 {held[0]} {held[1]}')
            if at:
                lines.append(f'down 0 {at[0]} {at[1]}')
            held = at
        lines.append(f'frames {SEGMENT}')
    if held:
        lines.append(f'up 0 {held[0]} {held[1]}')
    return '\n'.join(lines) + '\n' + tail


def run(game, resources, text, folder, record=None):
    path = os.path.join(folder, 'script.txt')
    with open(path, 'w') as f:
        f.write(text)
    result = os.path.join(folder, 'result.json')
    store = os.path.join(folder, 'store.sqlite3')
    if os.path.exists(store):
        os.remove(store)
    cmd = [game, '--headless', '--scene', 'ClassicPlay', '--mode', '2', '--script', path, '--store', store,
           '--result', result]
    if resources:
        cmd += ['--resources', resources]
    if record:
        cmd += ['--record', record]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy'))
    return json.load(open(result))


def make(game, out, seconds=15.0, resources=''):
    with tempfile.TemporaryDirectory() as folder:
        choices = []
        while len(choices) * SEGMENT < seconds * 60:
            last = choices[-1] if choices else 0
            for c in [last] + [x for x in FINGERS if x != last]:
                if run(game, resources, script(choices + [c]), folder)['gamesFinished'] == 0:
                    choices.append(c)
                    break
            else:
                break  # no finger saves it: the game ends here
        result = run(game, resources, script(choices, 'wait 30\n'), folder, record=out)
        if not result['lastGame']:
            raise RuntimeError('the game did not end')
        return result['lastGame']['score']


if __name__ == '__main__':
    args = sys.argv[1:]
    resources = ''
    if '--resources' in args:
        i = args.index('--resources')
        resources = args[i + 1]
        del args[i:i + 2]
    print(make(args[0], args[1], float(args[2]) if len(args) > 2 else 15.0, resources))
