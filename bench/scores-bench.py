#!/usr/bin/env python3
"""Benchmarks of the scores service (not timed tests), each side by side with
what it is measured against, on this machine:
  startup  start-up to a health answer and memory at 10^5, 10^6 and 10^7 listed
           games (10 a player, over the past year), on SQLite and PostgreSQL,
           the databases seeded through the service's own `admin import`;
  reads    board reads a second and their latency on 2 cores, against a Redis
           sorted set of the same players (Debian's redis-server, the same 2
           cores, the same client: bench/ScoresLoad.cpp); then with 10,000
           idle connections held open;
  flood    the same reads alone and while verification runs flat out on other
           cores (--replay-cpus);
  commits  verified games a second through the service (a 5-minute Classic
           game played by touches) against the game's replay workers alone,
           on the same cores;
  replays  the one-core figures: the game alone, and the service with its
           replay workers and with a fresh game for each replay.

  bench/scores-bench.py BUILD_DIR [--parts startup,reads,flood,commits,replays] [--stores sqlite,postgresql]
      [--sizes 100000,1000000,10000000] [--data DIR] [--runs 5] [--seconds 10] [--replays N]
BUILD_DIR holds huemunch-scores, huemunch and ScoresLoad (a release build).
--data DIR keeps the seeded databases between runs (seeding 10^7 games takes
minutes); without it they go in a scratch folder.
"""
import argparse
import atexit
import concurrent.futures
import datetime
import json
import os
import random
import re
import resource
import shutil
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, 'tests', 'scores'))
import classic_recording  # noqa: E402
from service import Postgres, Service, Store, game  # noqa: E402

ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
ap.add_argument('build')
ap.add_argument('--parts', default='startup,reads,flood,commits,replays')
ap.add_argument('--stores', default='sqlite,postgresql')
ap.add_argument('--sizes', default='100000,1000000,10000000')
ap.add_argument('--data', help='a folder that keeps the seeded databases')
ap.add_argument('--runs', type=int, default=5, help='start-ups (and read rounds) of which the median is given')
ap.add_argument('--seconds', type=int, default=10)
ap.add_argument('--replays', type=int, default=200, help='games sent through the service in each measurement')
ap.add_argument('--recording', help='a recorded Classic game to verify, instead of making one')
a = ap.parse_args()
parts = set(a.parts.split(','))
exe = os.path.join(a.build, 'huemunch-scores')
game_exe = os.path.join(a.build, 'huemunch')
load_exe = os.path.join(a.build, 'ScoresLoad')
resources = os.path.join(a.build, 'resources')
cores = sorted(os.sched_getaffinity(0))
service_cores = ','.join(map(str, cores[:2]))
client_cores = ','.join(map(str, cores[2:4]))
replay_cores = ','.join(map(str, cores[4:6]))
# Everything else of the benchmark (this script, the flooding clients, the
# PostgreSQL server it starts) stays off the service's and the client's cores.
if len(cores) > 6:
    os.sched_setaffinity(0, cores[6:])
fast = ['--games-per-minute', '1000000000', '--reads-per-minute', '1000000000', '--connections-per-address', '20000']
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
data = a.data or tempfile.mkdtemp(prefix='scores-bench-')
os.makedirs(data, exist_ok=True)
sizes = [int(n) for n in a.sizes.split(',') if n]
stores = [s for s in a.stores.split(',') if s]


def load_average():
    return open('/proc/loadavg').read().split()[0]


def say(text):
    print(f'{text}  [load {load_average()}]', flush=True)


class KeptPostgres(Postgres):
    """A PostgreSQL server whose cluster stays in `folder` between runs."""

    def __init__(self, folder):
        import pwd
        bins = sorted(d for d in os.listdir('/usr/lib/postgresql') if d.isdigit())
        self.bin = f'/usr/lib/postgresql/{bins[-1]}/bin'
        self.dir = folder
        self.root = os.getuid() == 0
        self.user = 'postgres' if self.root else pwd.getpwuid(os.getuid()).pw_name
        self.data = os.path.join(folder, 'data')
        if not os.path.isdir(self.data):
            os.makedirs(folder, exist_ok=True)
            if self.root:
                os.chmod(folder, 0o700)
                pw = pwd.getpwnam('postgres')
                os.chown(folder, pw.pw_uid, pw.pw_gid)
            self.run('initdb', '-D', self.data, '-A', 'trust', '-U', self.user, '--no-sync', '-E', 'UTF8')
        self.run('pg_ctl', '-D', self.data, '-s', '-w', '-l', os.path.join(folder, 'log'), '-o',
                 f"-k {folder} -c listen_addresses='' -c fsync=on", 'start')
        self.url = f'postgresql:///postgres?host={folder}&user={self.user}'

    def stop(self):
        self.run('pg_ctl', '-D', self.data, '-s', '-m', 'fast', 'stop')

    def keep_to(self, cpus):
        """The server's processes, and those it starts from now on, on these processors."""
        server = int(open(os.path.join(self.data, 'postmaster.pid')).readline())
        subprocess.run(['taskset', '-a', '-p', '-c', ','.join(map(str, cpus)), str(server)], check=True,
                       stdout=subprocess.DEVNULL)
        for child in open(f'/proc/{server}/task/{server}/children').read().split():
            subprocess.run(['taskset', '-a', '-p', '-c', ','.join(map(str, cpus)), child], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)


pg = KeptPostgres(os.path.join(data, 'pg')) if 'postgresql' in stores else None


def database(kind, name):
    """The URL of a database of that name, made if it isn't there; and whether it is new."""
    if kind == 'sqlite':
        path = os.path.join(data, name + '.sqlite3')
        return f'sqlite:{path}', not os.path.exists(path)
    have = pg.psql(f"SELECT 1 FROM pg_database WHERE datname = '{name}'")
    if not have:
        pg.psql(f'CREATE DATABASE {name}')
    return pg.url.replace(':///postgres', f':///{name}'), not have


def exported_games(n, out):
    """n games as `admin export` writes them: 10 a player, modes and scores at
    random, listed over the past year."""
    rng = random.Random(n)
    players = [str(uuid.UUID(int=rng.getrandbits(128), version=4)) for _ in range(max(1, n // 10))]
    now = time.time()
    for i in range(n):
        at = datetime.datetime.fromtimestamp(now - rng.random() * 365 * 86400, datetime.timezone.utc)
        out.write('{"game":"%s","player":"%s","mode":%d,"score":%d,"at":"%s"}\n' % (
            uuid.UUID(int=rng.getrandbits(128), version=4), players[rng.randrange(len(players))], rng.randint(1, 3),
            rng.randrange(100000), at.strftime('%Y-%m-%dT%H:%M:%SZ')))


def seeded(kind, n):
    """A database of n listed games, imported through `admin import` the first time."""
    url, new = database(kind, f'games_{n}')
    marker = os.path.join(data, f'{kind}-{n}.seeded')
    if new or not os.path.exists(marker):
        t0 = time.monotonic()
        imp = subprocess.Popen([exe, 'admin', 'import', '--db', url], stdin=subprocess.PIPE, text=True,
                               stderr=subprocess.DEVNULL)
        exported_games(n, imp.stdin)
        imp.stdin.close()
        if imp.wait() != 0:
            sys.exit(f'admin import failed on {url}')
        say(f'{kind}: {n} games seeded through admin import in {time.monotonic() - t0:.0f} s')
        open(marker, 'w').close()
    return url


class PinnedService(Service):
    """The service kept to `pin` from its first instruction (its threads, and
    the children they start, inherit it)."""

    def __init__(self, url, extra=(), pin=service_cores):
        self.log = tempfile.TemporaryFile(mode='w+')
        self.proc = subprocess.Popen(['taskset', '-c', pin, exe, '--listen', '127.0.0.1:0', '--db', url, '--game',
                                      game_exe, '--threads', '2', '--resources', resources, *fast, *extra],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith('listening on http://'):
            self.log.seek(0)
            raise RuntimeError(f'the service did not start: {line!r} {self.log.read()}')
        self.host, port = line.strip()[len('listening on http://'):].rsplit(':', 1)
        self.port = int(port)


def start(url, extra=(), pin=service_cores):
    return PinnedService(url, extra, pin)


def memory(pid):
    got = {}
    for line in open(f'/proc/{pid}/status'):
        if line.startswith(('VmRSS:', 'VmHWM:')):
            got[line.split(':')[0]] = int(line.split()[1]) // 1024
    return got.get('VmRSS', 0), got.get('VmHWM', 0)


def startup():
    # Nothing but the service and its database runs meanwhile: the database
    # server, a machine of its own beside the service's copies, has the
    # client's and the replays' processors too (the service keeps its two).
    if pg:
        pg.keep_to(cores[2:])
    try:
        startups()
    finally:
        if pg:
            pg.keep_to(cores[6:] or cores)


def startups():
    for kind in stores:
        for n in sizes:
            url = seeded(kind, n)
            # Once first, as a copy that has run a while: its migrations done,
            # and the days' and weeks' bests before the last dropped (a few
            # seconds after a start, then hourly).
            s = start(url)
            time.sleep(4)
            s.proc.terminate()
            s.proc.wait(600)
            times, rss, peak = [], [], []
            for _ in range(a.runs):
                t0 = time.monotonic()
                s = start(url)
                status = s.request('GET', '/api/v1/health')[0]
                times.append(time.monotonic() - t0)
                r, p = memory(s.proc.pid)
                rss.append(r)
                peak.append(p)
                s.stop()
                if status != 200:
                    sys.exit(f'health answered {status}')
            say(f'startup {kind} {n} games: {statistics.median(times):.2f} s to a health answer '
                f'(runs {", ".join(f"{t:.2f}" for t in times)}), {statistics.median(rss)} MiB resident, '
                f'{statistics.median(peak)} MiB at most')


def load(port, what, seconds=None):
    """ScoresLoad on the client's cores: (reads a second, p99 ms)."""
    out = subprocess.run(['taskset', '-c', client_cores, load_exe, '--port', str(port), '--connections', '64',
                          '--threads', '2', '--seconds', str(seconds or a.seconds), *what],
                         capture_output=True, text=True, check=True).stdout
    m = re.search(r'per second (\d+), p50 ([\d.]+) ms, p99 ([\d.]+) ms, errors (\d+)', out)
    if int(m.group(4)):
        print(f'  ({m.group(4)} reads were not answered 200)')
    return float(m.group(1)), float(m.group(3))


def cpu_seconds(pid, children=True):
    """Processor time of a process and of every child it has (their reaped children included)."""
    total = 0.0
    pids = [pid]
    if children:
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


def network_cpu_seconds(pid):
    """Processor time of the service's threads that aren't kept to the replays' cores."""
    total = 0.0
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{task}/status') as f:
                allowed = next(line.split()[1] for line in f if line.startswith('Cpus_allowed_list'))
            with open(f'/proc/{pid}/task/{task}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        if allowed != replay_cores.replace(',', '-') and allowed != replay_cores:
            total += sum(int(x) for x in fields[11:13]) / os.sysconf('SC_CLK_TCK')
    return total


def best_players(kind, url, mode=2):
    """The all-time bests of a mode, as (player, score), from the service's own table."""
    if kind == 'sqlite':
        db = sqlite3.connect(url[len('sqlite:'):])
        rows = db.execute('SELECT player, score FROM bests WHERE kind = 0 AND mode = ?', (mode,)).fetchall()
        db.close()
        return rows
    name = url.split('///')[1].split('?')[0]
    out = subprocess.run(['psql', '-h', pg.dir, '-U', pg.user, '-d', name, '-tA', '-F', ' ', '-c',
                          f'SELECT player, score FROM bests WHERE kind = 0 AND mode = {mode}'],
                         check=True, capture_output=True, text=True).stdout
    return [tuple(line.split(' ')) for line in out.splitlines() if line]


class Redis:
    """Debian's redis-server on the service's cores, nothing kept on disk, one
    sorted set: the players' scores."""

    def __init__(self, players):
        with socket.socket() as probe:
            probe.bind(('127.0.0.1', 0))
            self.port = probe.getsockname()[1]
        self.proc = subprocess.Popen(['taskset', '-c', service_cores, 'redis-server', '--port', str(self.port),
                                      '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no',
                                      '--maxclients', '20000'], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        atexit.register(self.stop)  # also when the benchmark fails
        for _ in range(100):
            try:
                socket.create_connection(('127.0.0.1', self.port)).close()
                break
            except OSError:
                time.sleep(0.05)
        t0 = time.monotonic()
        feed = subprocess.Popen(['redis-cli', '-p', str(self.port), '--pipe'], stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL)
        for player, score in players:
            p, s = str(player).encode(), str(score).encode()
            feed.stdin.write(b'*4\r\n$4\r\nZADD\r\n$5\r\nboard\r\n$%d\r\n%s\r\n$%d\r\n%s\r\n' % (len(s), s, len(p), p))
        feed.stdin.close()
        feed.wait()
        self.loaded = time.monotonic() - t0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


def reads():
    n = max(sizes)
    results = {}
    for kind in stores:
        url = seeded(kind, n)
        players = best_players(kind, url)
        member = str(players[len(players) // 2][0])
        redis = Redis(players)
        s = start(url)
        path = f'/api/v1/boards/2?top=10&player={member}'
        ours, theirs = [], []
        for _ in range(a.runs):
            c0 = cpu_seconds(s.proc.pid)
            rate, p99 = load(s.port, ['--http', path])
            ours.append((rate, p99, (cpu_seconds(s.proc.pid) - c0) / (rate * a.seconds) * 1e6))
            c0 = cpu_seconds(redis.proc.pid, children=False)
            rate, p99 = load(redis.port, ['--redis', 'board', member])
            theirs.append((rate, p99, (cpu_seconds(redis.proc.pid, children=False) - c0) / (rate * a.seconds) * 1e6))
        med = [statistics.median(x) for x in zip(*ours)]
        red = [statistics.median(x) for x in zip(*theirs)]
        say(f'reads {kind} ({n} games, {len(players)} players on the board): service {med[0]:.0f}/s p99 {med[1]:.2f} ms '
            f'{med[2]:.1f} us of processor a read | Redis {red[0]:.0f}/s p99 {red[1]:.2f} ms {red[2]:.1f} us '
            f'| ratio {med[0] / red[0]:.2f}x (rounds: service {", ".join(f"{r[0]:.0f}" for r in ours)}; '
            f'Redis {", ".join(f"{r[0]:.0f}" for r in theirs)})')
        results[kind] = med
        idle = []
        try:
            for _ in range(10000):
                idle.append(socket.create_connection((s.host, s.port)))
        except OSError as e:
            print(f'  only {len(idle)} idle connections: {e}')
        time.sleep(1)
        rate, p99 = load(s.port, ['--http', path])
        say(f'reads {kind} with {len(idle)} idle connections held: {rate:.0f}/s, p99 {p99:.2f} ms')
        for c in idle:
            c.close()
        s.stop()
        redis.stop()
    return results


recording = {}


def classic():
    """A 5-minute Classic game by touches: (record, rules, score)."""
    if recording:
        return recording['record'], recording['rules'], recording['score']
    folder = tempfile.mkdtemp(prefix='scores-bench-rec-')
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
    steps = sum(int(x.split()[1]) for x in record.splitlines() if x.startswith('frames '))
    print(f'a 5-minute Classic game by touches: score {score}, {steps} steps, {len(record)} bytes '
          f'(found in {time.monotonic() - t0:.0f} s)')
    recording.update(record=record, rules=rules, score=score, path=rec)
    return record, rules, score


# Plays of this run: a kept database already lists the ones earlier runs sent.
sent_count = [random.getrandbits(40)]


def unique_play(record, n):
    """The recorded game with the number n in the heights of its first touches:
    a play of its own, the same game (only which half a finger lands on
    matters) and the same replay."""
    lines = record.splitlines()
    touch = 0
    for i, line in enumerate(lines):
        words = line.split()
        if words[0] == 'down' and touch < 8:
            height = 300 + (n >> (5 * touch)) % 32
            touch += 1
        if words[0] in ('down', 'up') and touch <= 8:
            lines[i] = ' '.join(words[:3] + [str(height)])
    return '\n'.join(lines) + '\n'


def send_games(s, count, threads=8):
    """The recorded game under new ids, each a play of its own (the same
    score): the service lists a recorded play once, and refuses it as a copy
    under another id."""
    record, rules, score = classic()
    games = []
    for _ in range(count):
        sent_count[0] += 1
        games.append(game(str(uuid.uuid4()), 2, score, unique_play(record, sent_count[0]), rules))
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        return list(pool.map(lambda g: s.request('POST', '/api/v1/games', g, timeout=120)[0], games))


def flood():
    """Reads alone and while verification runs flat out; the same of a Redis
    board on the same cores meanwhile, for what the flood costs any server
    on this machine (caches, memory, the kernel's work for the replays)."""
    n = max(sizes)
    replays = len(replay_cores.split(','))
    for kind in stores:
        url = seeded(kind, n)
        players = best_players(kind, url)
        member = str(players[0][0])
        redis = Redis(players)
        s = start(url, ['--replays', str(replays), '--replay-cpus', replay_cores])
        path = f'/api/v1/boards/2?top=10&player={member}'
        send_games(s, 8)  # the workers start

        def ours():
            c0 = network_cpu_seconds(s.proc.pid)
            rate, p99 = load(s.port, ['--http', path])
            return rate, p99, (network_cpu_seconds(s.proc.pid) - c0) / (rate * a.seconds) * 1e6

        def theirs():
            rate, p99 = load(redis.port, ['--redis', 'board', member])
            return rate, p99

        alone, flooded, redis_alone, redis_flooded = [], [], [], []
        stop = threading.Event()
        sent = []

        def flooder():
            while not stop.is_set():
                sent.extend(send_games(s, 16, threads=replays * 4))

        for _ in range(max(1, a.runs // 2)):
            alone.append(ours())
            redis_alone.append(theirs())
            stop.clear()
            th = threading.Thread(target=flooder)
            th.start()
            time.sleep(1)
            flooded.append(ours())
            redis_flooded.append(theirs())
            stop.set()
            th.join()
        med = lambda rows, i: statistics.median(r[i] for r in rows)
        ra, pa, ca = med(alone, 0), med(alone, 1), med(alone, 2)
        rf, pf, cf = med(flooded, 0), med(flooded, 1), med(flooded, 2)
        say(f'flood {kind}: reads alone {ra:.0f}/s p99 {pa:.2f} ms {ca:.1f} us of processor a read; while verifying '
            f'flat out on cores {replay_cores} {rf:.0f}/s p99 {pf:.2f} ms {cf:.1f} us: rate {rf / ra:.2f}x, '
            f'p99 {pf / pa:.2f}x ({sent.count(201)} of {len(sent)} games listed meanwhile; rounds alone '
            f'{", ".join(f"{r[0]:.0f}" for r in alone)}, flooded {", ".join(f"{r[0]:.0f}" for r in flooded)})')
        rra, rpa = med(redis_alone, 0), med(redis_alone, 1)
        rrf, rpf = med(redis_flooded, 0), med(redis_flooded, 1)
        say(f'flood {kind}, Redis on the same cores meanwhile: alone {rra:.0f}/s p99 {rpa:.2f} ms; flooded '
            f'{rrf:.0f}/s p99 {rpf:.2f} ms: rate {rrf / rra:.2f}x, p99 {rpf / rpa:.2f}x')
        s.stop()
        redis.stop()


def workers_alone(count, cpus):
    """The game's replay workers (one per core), each given its whole share of
    replays at once (the next request already waits in its input as one ends,
    so nothing of this script comes between two replays): verified games a
    second without the service."""
    record, rules, score = classic()
    folder = tempfile.mkdtemp(prefix='scores-bench-w-')
    script = os.path.join(folder, 'record.txt')
    open(script, 'w').write(record)
    workers = [subprocess.Popen(['taskset', '-c', cpus, game_exe, '--replay-worker', '--resources', resources],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
               for _ in cpus.split(',')]
    for w in workers:
        assert w.stdout.readline().strip() == 'ready'
    done = []

    def feed(k, w, tag):
        folders = [os.path.join(folder, f'{tag}-{i}') for i in range(k)]
        for d in folders:
            os.mkdir(d)
        requests = ''.join('\t'.join([f'folder={d}', f'script={script}', f'store={d}/store.sqlite3',
                                      f'result={d}/result.json', f'errors={d}/errors.txt', 'cpu=10',
                                      'memory=1073741824', 'files=67108864', 'wall=30000']) + '\n' for d in folders)
        writer = threading.Thread(target=lambda: (w.stdin.write(requests), w.stdin.flush()))
        writer.start()
        answers = [w.stdout.readline().strip() for _ in folders]
        writer.join()
        return folders, answers

    def check(folders, answers):
        for d, answer in zip(folders, answers):
            result = json.load(open(f'{d}/result.json'))
            done.append(answer == 'exited 0' and result['lastGame']['score'] == score)
            shutil.rmtree(d, ignore_errors=True)

    check(*feed(2, workers[0], 'warm'))
    done.clear()
    fed = []
    t0 = time.monotonic()
    threads = [threading.Thread(target=lambda w=w, i=i: fed.append(feed(count // len(workers), w, i)))
               for i, w in enumerate(workers)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    elapsed = time.monotonic() - t0
    for f in fed:
        check(*f)
    rate = len(done) / elapsed
    for w in workers:
        w.stdin.close()
        w.wait()
    shutil.rmtree(folder, ignore_errors=True)
    return rate, done.count(True)


def commits():
    replays = len(replay_cores.split(','))
    for kind in stores:
        rates = []
        for _ in range(max(1, a.runs // 2)):
            alone, ok = workers_alone(a.replays, replay_cores)
            url, _ = database(kind, f'commits_{uuid.uuid4().hex[:8]}')
            s = start(url, ['--replays', str(replays), '--replay-cpus', replay_cores])
            send_games(s, 8)
            t0 = time.monotonic()
            statuses = send_games(s, a.replays, threads=replays * 4)
            through = len(statuses) / (time.monotonic() - t0)
            s.stop()
            rates.append((alone, through, statuses.count(201), len(statuses)))
        alone = statistics.median(r[0] for r in rates)
        through = statistics.median(r[1] for r in rates)
        say(f'commits {kind}: verified games a second on cores {replay_cores}: the replay workers alone {alone:.0f}/s, '
            f'through the service (each a durable commit before its 201) {through:.0f}/s: {through / alone:.2f}x '
            f'(rounds {", ".join(f"{r[1]:.0f}/{r[0]:.0f}" for r in rates)}; {rates[-1][2]} of {rates[-1][3]} listed)')


def replays_one_core():
    record, rules, score = classic()
    rec = recording['path']
    folder = tempfile.mkdtemp(prefix='scores-bench-1-')
    n = 50
    t0 = time.monotonic()
    for i in range(n):
        subprocess.run(['taskset', '-c', str(cores[0]), game_exe, '--headless', '--script', rec, '--store',
                        os.path.join(folder, f's{i}.sqlite3'), '--result', os.path.join(folder, 'r.json'),
                        '--resources', resources], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    say(f'replays of it by the game alone: {n / (time.monotonic() - t0):.0f}/s on one core')
    for label, extra in [('replay workers', []), ('a fresh game each', ['--replay-workers', '0'])]:
        store = Store('sqlite')
        try:
            s = start(store.url(), ['--replays', '1'], pin=str(cores[0]))
            send_games(s, 8, threads=4)
            cpu0, t0 = cpu_seconds(s.proc.pid), time.monotonic()
            statuses = send_games(s, a.replays, threads=4) if not extra else send_games(s, a.replays // 4, threads=4)
            rate = len(statuses) / (time.monotonic() - t0)
            per_cpu = len(statuses) / (cpu_seconds(s.proc.pid) - cpu0)
            say(f'verified games through the service, {label}: {rate:.0f}/s on one core, '
                f'{per_cpu:.0f} per processor-second ({statuses.count(201)} of {len(statuses)} listed)')
            s.stop()
        finally:
            store.close()


try:
    say(f'cores: service {service_cores}, client {client_cores}, replays {replay_cores}')
    if 'startup' in parts:
        startup()
    if 'reads' in parts:
        reads()
    if 'flood' in parts:
        flood()
    if 'commits' in parts:
        commits()
    if 'replays' in parts:
        replays_one_core()
finally:
    if pg:
        pg.stop()
    if not a.data:
        shutil.rmtree(data, ignore_errors=True)
