#!/usr/bin/env python3
"""A stand-in for the game's executable, for the scores service's tests: it
answers --version as the game does and "replays" a recording by reading what
the recording's comments ask of it:

  # stand-in: game MODE SCORE [START_LEVEL]   the last finished game
  # stand-in: hang | spin | crash | memory    a replay that never ends, burns
                                              processor time, crashes or
                                              swells past its memory limit
  # stand-in: quiet                           a replay that ends well and
                                              leaves no result
Without one, no game ended. A recording under other rules is refused as the
game refuses it (stderr, exit status 2).

It knows no --replay-worker, as an older game: the service starts it afresh
for each replay, held to the replay's limits. The replay workers are the real
game's, and the service's pool of them is tested with the real game (the
request and answer are the replay library's, src/replay/native/ReplayRequest.h).
"""
import json
import os
import signal
import sys
import time

# Another build's rules id, for a service given two builds.
RULES = os.environ.get('STANDIN_RULES', 'feedc0ffee42')

args = sys.argv[1:]
if args == ['--version']:
    print('huemunch 0.1.0')
    print('rules ' + RULES)
    sys.exit(0)



def replay(script, result):
    last, steps = None, 0
    for number, line in enumerate(open(script, encoding='ascii', errors='replace'), 1):
        words = line.split()
        if len(words) == 2 and words[0] == 'rules' and words[1] != RULES:
            print(f'script:{number}: recorded under rules {words[1]}; this game\'s rules are {RULES}', file=sys.stderr)
            sys.exit(2)
        if words[:1] == ['frames']:
            steps += int(words[1])
        if words[:3] != ['#', 'stand-in:', 'game'] and words[:2] == ['#', 'stand-in:']:
            what = words[2]
            if what == 'hang':
                time.sleep(3600)
            elif what == 'spin':
                while True:
                    pass
            elif what == 'crash':
                os.kill(os.getpid(), signal.SIGSEGV)
            elif what == 'memory':
                hoard = bytearray(4 << 30)  # noqa: F841
            elif what == 'quiet':
                sys.exit(0)
        elif words[:3] == ['#', 'stand-in:', 'game']:
            last = {'mode': int(words[3]), 'score': int(words[4]),
                    'startLevel': int(words[5]) if len(words) > 5 else 1}
    with open(result, 'w') as out:
        out.write(json.dumps({'rules': RULES, 'steps': steps, 'gamesFinished': 1 if last else 0, 'lastGame': last}) + '\n')


if args[:1] == ['--replay-worker']:
    print("huemunch: unknown option '--replay-worker' (try --help)", file=sys.stderr)
    sys.exit(2)


def option(name):
    return args[args.index(name) + 1] if name in args else None


replay(option('--script'), option('--result'))
