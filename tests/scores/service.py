"""What the scores service's tests share: a PostgreSQL server of their own,
the service started on a free port, and plain HTTP requests to it."""
import argparse
import http.client
import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(HERE, 'standin-game.py')
STANDIN_RULES = 'feedc0ffee42'


def arguments(description):
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument('--service', required=True)
    ap.add_argument('--game', required=True, help='the real huemunch executable')
    ap.add_argument('--resources', default='')
    ap.add_argument('--store', choices=['sqlite', 'postgresql'], default='sqlite')
    return ap.parse_args()


class Postgres:
    """Debian's PostgreSQL server in a scratch folder, on a Unix socket only.
    As root it runs as the postgres user, in a folder that user owns."""

    def __init__(self):
        bins = sorted(d for d in os.listdir('/usr/lib/postgresql') if d.isdigit()) if os.path.isdir(
            '/usr/lib/postgresql') else []
        if not bins:
            sys.exit('no PostgreSQL server: install Debian\'s postgresql')
        self.bin = f'/usr/lib/postgresql/{bins[-1]}/bin'
        self.dir = tempfile.mkdtemp(prefix='scores-pg-')
        self.root = os.getuid() == 0
        self.user = 'postgres' if self.root else pwd.getpwuid(os.getuid()).pw_name
        if self.root:
            os.chmod(self.dir, 0o700)
            pw = pwd.getpwnam('postgres')
            os.chown(self.dir, pw.pw_uid, pw.pw_gid)
        self.data = os.path.join(self.dir, 'data')
        self.run('initdb', '-D', self.data, '-A', 'trust', '-U', self.user, '--no-sync', '-E', 'UTF8')
        self.run('pg_ctl', '-D', self.data, '-s', '-w', '-l', os.path.join(self.dir, 'log'), '-o',
                 f"-k {self.dir} -c listen_addresses='' -c fsync=on", 'start')
        self.url = f'postgresql:///postgres?host={self.dir}&user={self.user}'

    def run(self, tool, *args):
        cmd = [os.path.join(self.bin, tool), *args]
        if self.root:
            cmd = ['runuser', '-u', 'postgres', '--'] + cmd
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, cwd=self.dir)

    def psql(self, sql):
        out = subprocess.run(['psql', '-h', self.dir, '-U', self.user, '-d', 'postgres', '-tA', '-c', sql],
                             check=True, capture_output=True, text=True)
        return out.stdout.strip()

    def stop(self):
        try:
            self.run('pg_ctl', '-D', self.data, '-s', '-m', 'immediate', 'stop')
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)


class Store:
    """A fresh database of the kind asked for."""

    def __init__(self, kind):
        self.kind = kind
        self.pg = Postgres() if kind == 'postgresql' else None
        self.dir = tempfile.mkdtemp(prefix='scores-db-')

    def url(self, name='scores'):
        if self.pg:
            try:
                self.pg.psql(f'CREATE DATABASE {name}')
            except subprocess.CalledProcessError:
                pass
            return self.pg.url.replace(':///postgres', f':///{name}')
        return f'sqlite:{os.path.join(self.dir, name + ".sqlite3")}'

    def close(self):
        if self.pg:
            self.pg.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


class Service:
    def __init__(self, exe, db, game=STANDIN, extra=(), env=None, listen=False):
        """With `listen`, `extra` says where to listen."""
        self.log = tempfile.TemporaryFile(mode='w+')
        where = [] if listen else ['--listen', '127.0.0.1:0']
        self.proc = subprocess.Popen([exe, *where, '--db', db, '--game', game, *extra],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True, env=env)
        line = self.proc.stdout.readline()
        if not line.startswith('listening on http://'):
            self.log.seek(0)
            raise RuntimeError(f'the service did not start: {line!r} {self.log.read()}')
        self.host, port = line.strip()[len('listening on http://'):].rsplit(':', 1)
        self.port = int(port)
        if self.host == '[::]':
            self.host = '127.0.0.1'  # through IPv6 as ::ffff:127.0.0.1

    def request(self, method, path, body=None, headers=None, timeout=30):
        conn = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
        headers = dict(headers or {})
        if method == 'POST' and not any(k.lower() == 'content-type' for k in headers):
            headers['Content-Type'] = 'application/json'
        conn.request(method, path, body=body, headers=headers)
        r = conn.getresponse()
        data = r.read()
        conn.close()
        try:
            parsed = json.loads(data) if data else None
        except ValueError:
            parsed = data
        return r.status, parsed, dict(r.getheaders())

    def stop(self, kill=False):
        if self.proc.poll() is None:
            self.proc.kill() if kill else self.proc.terminate()
            self.proc.wait(10)

    def logged(self):
        self.log.seek(0)
        return self.log.read()

    def replay_workers(self):
        """The pids of the service's replay workers."""
        pids = []
        for task in os.listdir(f'/proc/{self.proc.pid}/task'):
            with open(f'/proc/{self.proc.pid}/task/{task}/children') as f:
                pids += [int(p) for p in f.read().split()]
        workers = []
        for pid in pids:
            try:
                with open(f'/proc/{pid}/cmdline', 'rb') as f:
                    if b'\0--replay-worker' in f.read():
                        workers.append(pid)
            except OSError:
                pass
        return workers


def name_of(player, variant=0):
    """The board name of a player id, worked out as the README describes
    (`variant`: the name given when that one is another player's)."""
    src = open(os.path.join(HERE, '..', '..', 'src', 'scores', 'PlayerName.cpp')).read()
    import re
    adjectives = re.findall(r'"(\w+)"', src.split('kAdjectives[64] = {')[1].split('};')[0])
    nouns = re.findall(r'"(\w+)"', src.split('kNouns[64] = {')[1].split('};')[0])
    h = 14695981039346656037
    for c in player.replace('-', '').lower() + (f'#{variant}' if variant else ''):
        h = ((h ^ ord(c)) * 1099511628211) % 2 ** 64
    return f'{adjectives[h % 64]} {nouns[(h // 64) % 64]} {(h // 4096) % 99 + 1}'


def game(player, mode, score, record, rules=STANDIN_RULES, game_id=None):
    return {'game': game_id or str(uuid.uuid4()), 'player': player, 'mode': mode, 'score': score,
            'rules': rules, 'record': record}


def standin_record(directive, body='frames 60\ntap 10 10\n', rules=STANDIN_RULES):
    return f'rules {rules}\nframe 960x640\n# stand-in: {directive}\n{body}'


class Checks:
    """Counts failures and goes on, so one run shows every fault."""

    def __init__(self):
        self.failures = 0

    def check(self, ok, what):
        if not ok:
            self.failures += 1
            print('FAIL:', what, file=sys.stderr)
        return ok

    def done(self):
        if self.failures:
            sys.exit(f'{self.failures} failure(s)')
        print('ok')
