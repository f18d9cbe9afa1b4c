#!/usr/bin/env python3
"""The desktop window against its floor: a plain SDL program
(bench/SdlFloor.cpp) that opens a window of the same size, loads the same
PNGs as the game's first screen and draws them at the sizes the game draws
them. The two run in turn, side by side on the same virtual display, so the
ratio holds whatever the machine is doing. The floor starts SDL with the
settings the game's window uses (SDL_HINT_FRAMEBUFFER_ACCELERATION=0 for the
software renderer, among others), and each configuration's first line names
them.

Start-up (the default): each run is a fresh process, timed from its launch
to the return of its first present. With --intervals SECONDS: the
present-to-present intervals while the main menu stays up that long (the
game's HUEMUNCH_FRAME_STATS line, the floor drawing the same pictures 60
times a second), their 99th percentile against the floor's.

  bench/window-floor.py [--build DIR] [--runs N] [--before DIR]
      [--frames 960x640,1920x1080] [--renderers software,opengl]
      [--intervals SECONDS] [--desktop]

--desktop keeps the virtual display from resetting whenever its last
client leaves, as a desktop's display never does: otherwise each run's
connection waits for the display to rebuild its keyboard map (about 30 ms,
the X server running xkbcomp), in the floor's runs and the game's alike.

--before DIR also runs another build's game for a figure of before and
after: both games timed by the snapshot line the window writes after its
first frame, as a build that prints no first-frame time can only be. Runs itself under xvfb-run when there is no display.
"""
import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

top = pathlib.Path(__file__).resolve().parent.parent
ap = argparse.ArgumentParser()
ap.add_argument('--build', default=str(top / 'build' / 'release'))
ap.add_argument('--runs', type=int, default=15)
ap.add_argument('--before', help='another build folder whose game is timed too')
ap.add_argument('--frames', default='960x640,1920x1080')
ap.add_argument('--renderers', default='software,opengl')
ap.add_argument('--intervals', type=float, help='seconds of frames to time, instead of start-up')
ap.add_argument('--desktop', action='store_true', help='a display that never resets between runs')
a = ap.parse_args()

if not os.environ.get('HUEMUNCH_ON_XVFB'):
    if not shutil.which('xvfb-run'):
        sys.exit('window-floor: xvfb-run is missing: tools/setup.sh --packages ci installs it')
    env = dict(os.environ, HUEMUNCH_ON_XVFB='1')
    server = '-screen 0 2560x1600x24' + (' -noreset' if a.desktop else '')
    sys.exit(subprocess.call(['xvfb-run', '-a', '-s', server, sys.executable, *sys.argv],
                             env=env))

build = pathlib.Path(a.build).resolve()
floor = build / 'SdlFloor'
if not floor.exists():
    sys.exit(f'window-floor: no {floor}: it is built with the benchmarks, where Google Benchmark is installed '
             '(tools/setup.sh --packages ci, then cmake --preset release && cmake --build --preset release)')


def first_picture_rects(game, frame):
    """The PNGs the first screen draws and where, in screen pixels, from a
    headless snapshot of it."""
    out = subprocess.run([str(game), '--headless', '--frame', frame, '--store', ':memory:', '--script', '-',
                          '--snapshots', '/dev/stdout'], input='snapshot\n', capture_output=True, text=True,
                         check=True).stdout
    snap = json.loads(next(line for line in out.splitlines() if line.startswith('{')))
    view = snap['view']
    scale, (ox, oy), (vw, vh) = view['scale'], view['origin'], view['visible']
    resources = build / 'resources' / view['folder']
    rects = []

    def walk(node):
        if not node.get('visible', True):
            return
        if node.get('picture'):
            w, h = node['width'], node['height']
            left = (node['wx'] - w / 2 - ox) * scale
            top_ = (vh - (node['wy'] + h / 2 - oy)) * scale
            rects.extend([str(resources / node['picture']), *(str(round(v)) for v in (left, top_, w * scale, h * scale))])
        for child in node.get('children', []):
            walk(child)
    walk(snap['root'])
    return rects


def time_run(command, env, marker=None):
    """Milliseconds from launch to the program's first present: the time it
    prints after `marker` on its output, or without a marker (a build from
    before the game printed it) the arrival of the snapshot line that the
    window writes after its first frame, through a FIFO (a little later than
    the present: one snapshot is made and written first)."""
    fifo = None
    if marker is None:
        fifo = tempfile.mktemp()
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        env = dict(env, HUEMUNCH_WINDOW_SNAPSHOTS=fifo)
    start = time.monotonic_ns()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    at = None
    if fifo:
        import select
        data = b''
        while b'\n' not in data and proc.poll() is None:
            if select.select([reader], [], [], 0.05)[0]:
                data += os.read(reader, 65536)
        at = time.monotonic_ns() if b'\n' in data else None
        os.close(reader)
        os.unlink(fifo)
    else:
        for line in proc.stdout:
            if marker in line:
                at = int(line.split(marker)[1].split()[0])
                break
    proc.kill()
    proc.wait()
    if at is None:
        raise SystemExit(f'window-floor: {command[0]} showed no first frame')
    return (at - start) / 1e6


def p99_of_intervals(command, env, seconds):
    """The 99th percentile of a run's frame intervals, from the line the game
    (ended after `seconds`) or the floor (which ends itself) prints."""
    proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        out = proc.communicate(timeout=seconds)[0]
    except subprocess.TimeoutExpired:
        proc.terminate()  # the game: SDL makes it a closed window, and it ends
        out = proc.communicate(timeout=20)[0]
    for line in out.splitlines():
        if 'frame intervals' in line:
            return float(line.split('99th percentile ')[1].split()[0]), line.split(': ', 1)[1]
    raise SystemExit(f'window-floor: {command[0]} printed no frame intervals:\n{out}')


store = tempfile.mkdtemp()
rows = []
for renderer in a.renderers.split(','):
    for frame in a.frames.split(','):
        w, h = frame.split('x')
        # On standard error, so that standard output stays the table: a case
        # takes its runs times a few seconds.
        print(f'window-floor: {renderer} {frame}: {a.runs} runs...', file=sys.stderr, flush=True)
        env = dict(os.environ, SDL_VIDEODRIVER='x11', SDL_RENDER_DRIVER=renderer, SDL_AUDIODRIVER='dummy',
                   HUEMUNCH_FRAME_STATS='1')
        games = {'game': build / 'huemunch'}
        if a.before:
            # Both timed by their snapshot line, so the two compare alike.
            games['game by snapshot'] = games['game']
            games['before'] = pathlib.Path(a.before).resolve() / 'huemunch'
        pictures = first_picture_rects(games['game'], frame)
        # The SDL settings the floor ran with (the game's own), as it prints them.
        said = subprocess.run([str(floor), w, h, *pictures], env=env, capture_output=True, text=True).stdout
        print(next((line for line in said.splitlines() if line.startswith('floor settings:')),
                   'floor settings: (not printed)'), flush=True)
        if a.intervals:
            p99 = {'floor': [], 'game': []}
            said = {}
            for run in range(a.runs):
                v, said['floor'] = p99_of_intervals([str(floor), w, h, '--seconds', str(a.intervals), *pictures],
                                                    env, a.intervals + 20)
                p99['floor'].append(v)
                v, said['game'] = p99_of_intervals([str(games['game']), '--frame', frame, '--store',
                                                    f'{store}/game'], env, a.intervals)
                p99['game'].append(v)
            med = {name: statistics.median(v) for name, v in p99.items()}
            print(f'{renderer:9} {frame:>9}: frame interval p99 floor {med["floor"]:.2f} ms, game '
                  f'{med["game"]:.2f} ms = {med["game"] / med["floor"]:.2f}x  (medians of {a.runs} runs of '
                  f'{a.intervals:g} s)\n    last game: {said["game"]}\n    last floor: {said["floor"]}', flush=True)
            continue
        times = {name: [] for name in ['floor', *games]}
        for run in range(a.runs):
            times['floor'].append(time_run([str(floor), w, h, *pictures], env, 'presented at '))
            for name, game in games.items():
                times[name].append(time_run([str(game), '--frame', frame, '--store', f'{store}/{name}'], env,
                                            'first frame presented at ' if name == 'game' else None))
        med = {name: statistics.median(t) for name, t in times.items()}
        line = (f'{renderer:9} {frame:>9}: floor {med["floor"]:6.1f} ms, game {med["game"]:6.1f} ms '
                f'= {med["game"] / med["floor"]:.2f}x')
        if 'before' in med:
            line += (f'; by snapshot: game {med["game by snapshot"]:6.1f} ms, '
                     f'before {med["before"]:6.1f} ms = {med["before"] / med["game by snapshot"]:.2f}x of it')
        print(line + f'  (medians of {a.runs})', flush=True)
shutil.rmtree(store, ignore_errors=True)
