#!/usr/bin/env python3
"""Benchmarks of the scores service (not timed tests):
  - board reads a second and their latency (wrk) on 2 cores, on SQLite and on
    PostgreSQL, with 10^6 listed games seeded straight into the database;
  - the same while 10,000 idle connections are held open;
  - verified games a second on one core, for a 5-minute Classic game played
    by touches (the game's replay alone, and through the service with its
    replay workers and with a fresh game for each replay); also per second of
    processor time, which a machine shared with other work still measures.

  bench/scores-bench.py BUILD_DIR [--games N] [--seconds S] [--stores sqlite,postgresql] [--replays N]
BUILD_DIR holds huemunch-scores and huemunch (a release build).
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import resource
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, 'tests', 'scores'))
import classic_recording  # noqa: E402
from service import Service, Store, game  # noqa: E402

ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
ap.add_argument('build')
ap.add_argument('--games', type=int, default=1_000_000)
ap.add_argument('--seconds', type=int, default=10)
ap.add_argument('--stores', default='sqlite,postgresql')
ap.add_argument('--replays', type=int, default=200, help='games sent through the service (0: none)')
ap.add_argument('--recording', help='a recorded Classic game to verify, instead of making one')
a = ap.parse_args()
exe = os.path.join(a.build, 'huemunch-scores')
game_exe = os.path.join(a.build, 'huemunch')
resources = os.path.join(a.build, 'resources')
cores = sorted(os.sched_getaffinity(0))
service_cores = ','.join(map(str, cores[:2]))
wrk_cores = ','.join(map(str, cores[2:4]))
fast = ['--games-per-minute', '1000000000', '--reads-per-minute', '1000000000']
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def seed(store, url, n):
    """n games of random players and scores, written straight into the tables."""
    now = int(time.time() * 1000)
    if store.kind == 'sqlite':
        db = sqlite3.connect(url[len('sqlite:'):])
        rng = random.Random(1)
        db.executemany('INSERT INTO games (game, player, mode, score, listed_at) VALUES (?, ?, ?, ?, ?)',
                       ((str(uuid.UUID(int=rng.getrandbits(128))), str(uuid.UUID(int=rng.getrandbits(128))),
                         1 + i % 3, rng.randrange(100000), now - i) for i in range(n)))
        db.commit()
        db.close()
    else:
        name = url.split('///')[1].split('?')[0]
        subprocess.run(['psql', '-h', store.pg.dir, '-U', store.pg.user, '-d', name, '-q', '-c',
                        'INSERT INTO games (game, player, mode, score, listed_at) '
                        f'SELECT gen_random_uuid()::text, gen_random_uuid()::text, 1 + i % 3, '
                        f'(random() * 100000)::bigint, {now} - i FROM generate_series(1, {n}) AS i'], check=True)


def start(url, extra=()):
    return Service(exe, url, game=game_exe, extra=['--threads', '2', '--resources', resources, *fast, *extra])


def wrk(s, path, connections=64):
    out = subprocess.run(['taskset', '-c', wrk_cores, 'wrk', '-t2', f'-c{connections}', f'-d{a.seconds}s',
                          '--latency', f'http://{s.host}:{s.port}{path}'], capture_output=True, text=True).stdout
    rate = float(re.search(r'Requests/sec:\s+([\d.]+)', out).group(1))
    p99 = re.search(r'99%\s+([\d.]+)(us|ms|s)', out)
    scale = {'us': 0.001, 'ms': 1, 's': 1000}[p99.group(2)]
    errors = re.search(r'Non-2xx or 3xx responses: (\d+)', out)
    return rate, float(p99.group(1)) * scale, int(errors.group(1)) if errors else 0


def pin(s):
    subprocess.run(['taskset', '-a', '-p', '-c', service_cores, str(s.proc.pid)], check=True,
                   stdout=subprocess.DEVNULL)


def reads(kind):
    store = Store(kind)
    try:
        url = store.url()
        s = start(url)  # makes the tables
        s.stop()
        t0 = time.monotonic()
        seed(store, url, a.games)
        seeded = time.monotonic() - t0
        t0 = time.monotonic()
        s = start(url)
        loaded = time.monotonic() - t0
        pin(s)
        player = str(uuid.uuid4())
        path = f'/api/v1/boards/2?top=10&player={player}'
        rate, p99, errors = wrk(s, path)
        print(f'{kind}: {a.games} games seeded in {seeded:.1f} s, loaded at start in {loaded:.1f} s; '
              f'rss {rss(s.proc.pid)} MiB')
        print(f'{kind}: board reads {rate:.0f}/s, p99 {p99:.2f} ms ({errors} not 200) on 2 cores')
        idle = []
        try:
            for _ in range(10000):
                idle.append(socket.create_connection((s.host, s.port)))
        except OSError as e:
            print(f'{kind}: only {len(idle)} idle connections: {e}')
        time.sleep(1)
        rate, p99, errors = wrk(s, path)
        print(f'{kind}: with {len(idle)} idle connections held: {rate:.0f}/s, p99 {p99:.2f} ms ({errors} not 200)')
        alive = sum(1 for c in idle[:100] if not select_closed(c))
        print(f'{kind}: idle connections still open after the run: {alive} of the first 100')
        for c in idle:
            c.close()
        s.stop()
    finally:
        store.close()


def select_closed(c):
    import select
    r, _, _ = select.select([c], [], [], 0)
    return bool(r)


def rss(pid):
    for line in open(f'/proc/{pid}/status'):
        if line.startswith('VmRSS:'):
            return int(line.split()[1]) // 1024
    return 0


def replays():
    folder = tempfile.mkdtemp(prefix='scores-bench-')
    rec = os.path.join(folder, 'classic.txt')
    t0 = time.monotonic()
    if a.recording:
        shutil.copy(a.recording, rec)
        subprocess.run([game_exe, '--headless', '--script', rec, '--store', os.path.join(folder, 'first.sqlite3'),
                        '--result', os.path.join(folder, 'first.json'), '--resources', resources], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        score = json.load(open(os.path.join(folder, 'first.json')))['lastGame']['score']
    else:
        score = classic_recording.make(game_exe, rec, 300, resources)
    record = open(rec).read()
    rules = next(line.split()[1] for line in record.splitlines() if line.startswith('rules '))
    steps = sum(int(l.split()[1]) for l in record.splitlines() if l.startswith('frames '))
    print(f'a 5-minute Classic game by touches: score {score}, {steps} steps, {len(record)} bytes, '
          f'{record.count(chr(10))} lines (found in {time.monotonic() - t0:.0f} s)')
    # The game's replay alone, one at a time on one core.
    n = 50
    t0 = time.monotonic()
    for i in range(n):
        subprocess.run(['taskset', '-c', str(cores[0]), game_exe, '--headless', '--script', rec, '--store',
                        os.path.join(folder, f's{i}.sqlite3'), '--result', os.path.join(folder, 'r.json'),
                        '--resources', resources], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    alone = n / (time.monotonic() - t0)
    print(f'replays of it by the game alone: {alone:.0f}/s on one core')
    # Through the service, its replays on one core: with its replay workers
    # (the default) and with each replay started afresh (the old way).
    for label, extra in [('replay workers', []), ('a fresh game each', ['--replay-workers', '0'])]:
        store = Store('sqlite')
        try:
            s = Service(exe, store.url(), game=game_exe,
                        extra=['--replays', '1', '--resources', resources, *fast, *extra])
            subprocess.run(['taskset', '-a', '-p', '-c', str(cores[0]), str(s.proc.pid)], check=True,
                           stdout=subprocess.DEVNULL)
            def send(n):
                games = [game(str(uuid.uuid4()), 2, score, record, rules) for _ in range(n)]
                with concurrent.futures.ThreadPoolExecutor(4) as pool:
                    return list(pool.map(lambda g: s.request('POST', '/api/v1/games', g, timeout=60)[0], games))
            send(8)  # the workers start
            cpu0, t0 = cpu_seconds(s.proc.pid), time.monotonic()
            statuses = send(a.replays)
            rate = len(statuses) / (time.monotonic() - t0)
            per_cpu = len(statuses) / (cpu_seconds(s.proc.pid) - cpu0)
            print(f'verified games through the service, {label}: {rate:.0f}/s on one core, '
                  f'{per_cpu:.0f} per processor-second ({statuses.count(201)} of {len(statuses)} listed)')
            s.stop()
        finally:
            store.close()


def cpu_seconds(pid):
    """Processor time of a process and of every child it has (their reaped children included)."""
    total = 0.0
    pids = [pid]
    for task in os.listdir(f'/proc/{pid}/task'):
        with open(f'/proc/{pid}/task/{task}/children') as f:
            pids += [int(p) for p in f.read().split()]
    for p in pids:
        try:
            with open(f'/proc/{p}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        total += sum(int(x) for x in fields[11:15]) / os.sysconf('SC_CLK_TCK')
    return total

for kind in filter(None, a.stores.split(',')):
    reads(kind)
if a.replays:
    replays()
