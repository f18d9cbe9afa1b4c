#!/usr/bin/env python3
"""The window's frame intervals (and frame work) with an empty outbox and
with 50 games waiting, against a service on loopback that answers every game
500, so that every game stays and is sent again each round: sending must not
show in the frames. Runs in turn, the 99th percentiles' medians compared.

  xvfb-run -a -s "-screen 0 1920x1080x24" bench/outbox-frames.py GAME [SECONDS] [RUNS]

FRAME=WxH (960x640) sets the window's frame, RECORD=N (20000) each queued
game's recording length; the outbox keeps at most 1 MiB, so 50 games of
20000 fill it.
"""
import json, os, sqlite3, subprocess, sys, tempfile, threading, time, uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

game = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
posts = [0]

class H(BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        posts[0] += 1
        body = b'{"error": "busy"}'
        self.send_response(500); self.send_header('Content-Length', str(len(body))); self.end_headers(); self.wfile.write(body)
    def do_GET(self):
        body = b'{"mode": 1, "total": 0, "entries": []}'
        self.send_response(200); self.send_header('Content-Length', str(len(body))); self.end_headers(); self.wfile.write(body)

server = ThreadingHTTPServer(('127.0.0.1', 0), H)
threading.Thread(target=server.serve_forever, daemon=True).start()
url = f'http://127.0.0.1:{server.server_address[1]}'

def store(path, games):
    db = sqlite3.connect(path)
    db.executescript("CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                     "CREATE TABLE texts(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                     "CREATE TABLE outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, body TEXT NOT NULL);")
    for i in range(games):
        gid = str(uuid.uuid4())
        body = json.dumps({'game': gid, 'player': str(uuid.uuid4()), 'mode': 2, 'score': i, 'rules': 'x',
                           'record': '#' + 'r' * int(os.environ.get('RECORD', '20000'))})
        db.execute('INSERT INTO outbox(id, body) VALUES(?, ?)', (gid, body))
    db.commit(); db.close()

def run(games):
    d = tempfile.mkdtemp()
    path = os.path.join(d, 'store.sqlite3')
    store(path, games)
    before = posts[0]
    env = dict(os.environ, SDL_VIDEODRIVER='x11', SDL_RENDER_DRIVER='software', SDL_AUDIODRIVER='dummy', HUEMUNCH_FRAME_STATS='1')
    p = subprocess.Popen([game, '--frame', os.environ.get('FRAME', '960x640'), '--store', path, '--scores', url, '--mute'], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    time.sleep(seconds)
    p.terminate()
    out = p.communicate(timeout=20)[0]
    line = next((l for l in out.splitlines() if 'frame intervals' in l), out)
    work = next((l for l in out.splitlines() if 'step+draw' in l), out)
    p99 = float(line.split('99th percentile ')[1].split()[0])
    wp99 = float(work.split('99th percentile ')[1].split()[0])
    works[games].append(wp99)
    return p99, posts[0] - before, line.split(': ', 1)[1] + ' | work p99 ' + str(wp99)

results = {0: [], 50: []}
works = {0: [], 50: []}
for r in range(runs):
    for games in (0, 50):
        p99, sent, line = run(games)
        results[games].append(p99)
        print(f'{games:2d} games: {sent:4d} sent, {line}', flush=True)
for games, v in results.items():
    v.sort()
    print(f'{games} games: p99 intervals {v}, median {v[len(v)//2]:.2f} ms')
for games, v in works.items():
    v.sort()
    print(f'{games} games: p99 work {v}, median {v[len(v)//2]:.2f} ms')
print(f'ratio of medians: {sorted(results[50])[runs//2] / sorted(results[0])[runs//2]:.3f}')
