#!/usr/bin/env python3
"""A stand-in for the game's executable, for the scores service's tests: it
answers --version as the game does and "replays" a recording by reading what
the recording's comments ask of it:

  # stand-in: game MODE SCORE [START_LEVEL]   the last finished game
  # stand-in: hang | spin | crash | memory    a replay that never ends, burns
                                              processor time, crashes or
                                              swells past its memory limit
Without one, no game ended. A recording under other rules is refused as the
game refuses it (stderr, exit status 2).

With --replay-worker it serves the game's replay-worker requests, forking a
child held to the request's limits for each, as the game does. Started under
a name holding "without-worker", it knows no such option, as an older game.
"""
import json
import resource
import select
import os
import signal
import sys
import time

RULES = 'feedc0ffee42'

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
        elif words[:3] == ['#', 'stand-in:', 'game']:
            last = {'mode': int(words[3]), 'score': int(words[4]),
                    'startLevel': int(words[5]) if len(words) > 5 else 1}
    with open(result, 'w') as out:
        out.write(json.dumps({'rules': RULES, 'steps': steps, 'gamesFinished': 1 if last else 0, 'lastGame': last}) + '\n')


def child(request):
    os.setpgid(0, 0)
    cpu, memory, files = int(request['cpu']), int(request['memory']), int(request['files'])
    resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu + 1))
    if memory:
        resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
    resource.setrlimit(resource.RLIMIT_FSIZE, (files, files))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    null = os.open('/dev/null', os.O_RDWR)
    errors = os.open(request['errors'], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.dup2(null, 0)
    os.dup2(null, 1)
    os.dup2(errors, 2)
    os.closerange(3, 1 << 16)
    os.chdir(request['folder'])
    sys.stderr = open(2, 'w', closefd=False)
    try:
        replay(request['script'], request['result'])
        status = 0
    except SystemExit as e:
        status = e.code or 0
    except BaseException:
        status = 1
    sys.stderr.flush()
    os._exit(status)


def serve(request):
    pid = os.fork()
    if pid == 0:
        child(request)
    deadline = time.monotonic() + int(request['wall']) / 1000
    pidfd = os.pidfd_open(pid)
    ended = False
    while not ended and time.monotonic() < deadline:
        ended = bool(select.select([pidfd], [], [], max(0, deadline - time.monotonic()))[0])
    os.close(pidfd)
    try:
        os.killpg(pid, signal.SIGKILL)
    except OSError:
        pass
    if not ended:
        os.kill(pid, signal.SIGKILL)
    _, status = os.waitpid(pid, 0)
    if not ended:
        return 'timeout'
    if os.WIFSIGNALED(status):
        return f'signalled {os.WTERMSIG(status)}'
    return f'exited {os.WEXITSTATUS(status)}'


if args[:1] == ['--replay-worker']:
    if 'without-worker' in os.path.basename(sys.argv[0]):
        print("huemunch: unknown option '--replay-worker' (try --help)", file=sys.stderr)
        sys.exit(2)
    print('ready', flush=True)
    for line in sys.stdin:
        request = dict(field.split('=', 1) for field in line.rstrip('\n').split('\t'))
        print(serve(request), flush=True)
    sys.exit(0)


def option(name):
    return args[args.index(name) + 1] if name in args else None


replay(option('--script'), option('--result'))
