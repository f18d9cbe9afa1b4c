#!/usr/bin/env python3
"""A stand-in for the scores service's API v1, for the game's own tests: it
lists every game it is sent without replaying it (the real service replays),
answers boards from what it listed, and can be told to refuse or to hold
games back. It prints "listening on http://ADDR:PORT" once it accepts
connections, as the service does.

  scores_standin.py [--port N] [--state FILE] [--hold] [--busy SECONDS] [--refuse-score N] [--refuse-mode N] [--origin ORIGIN]

--state keeps what it listed in FILE from one start to the next; --hold
lists a game and then never answers, as when an answer is lost on its way.
"""
import argparse
import json
import os
import threading
import time
from datetime import datetime, timezone
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ap = argparse.ArgumentParser()
ap.add_argument('--port', type=int, default=0)
ap.add_argument('--refuse-score', type=int, default=None, help='answer 422 to games of this score')
ap.add_argument('--refuse-mode', type=int, default=None,
                help='answer 422 to games of this mode, as the service does a Quick Run from a later level')
ap.add_argument('--origin', action='append', default=[], help='an origin allowed to call (CORS)')
ap.add_argument('--state', help='a JSON file to keep the listed games in')
ap.add_argument('--hold', action='store_true', help='list games, then never answer')
ap.add_argument('--busy', type=float, default=None, metavar='SECONDS',
                help='answer the first game 429 with Retry-After SECONDS')
a = ap.parse_args()

lock = threading.Lock()
games = {}   # game id -> entry
posts = []   # every POST's game id, in order
names = ['Brave Lemur', 'Quiet Otter', 'Swift Heron', 'Merry Newt']
if a.state:
    try:
        with open(a.state) as f:
            kept = json.load(f)
        games, posts = kept['games'], kept['posts']
    except FileNotFoundError:
        pass


def keep():
    if a.state:
        with open(a.state + '.new', 'w') as f:
            json.dump({'games': games, 'posts': posts}, f)
        os.replace(a.state + '.new', a.state)


def board(mode, top, player):
    listed = sorted((g for g in games.values() if g['mode'] == mode), key=lambda g: (-g['score'], g['seq']))
    best = {}
    for g in listed:
        best.setdefault(g['player'], g)
    rows = sorted(best.values(), key=lambda g: (-g['score'], g['seq']))
    entries, you = [], None
    for rank, g in enumerate(rows, 1):
        row = {'rank': rank, 'name': g['name'], 'score': g['score'], 'at': g['at']}
        if rank <= top:
            entries.append(row)
        if g['player'] == player:
            you = row
    return {'mode': mode, 'total': len(rows), 'entries': entries, 'you': you}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def cors(self):
        origin = self.headers.get('Origin')
        if origin and origin in a.origin:
            self.send_header('Access-Control-Allow-Origin', origin)
            self.send_header('Access-Control-Allow-Headers', 'Content-Type')
            self.send_header('Access-Control-Allow-Methods', 'GET, POST')
            self.send_header('Access-Control-Expose-Headers', 'Retry-After')
            # A page of a public origin asks before it calls this machine.
            if self.headers.get('Access-Control-Request-Private-Network') == 'true':
                self.send_header('Access-Control-Allow-Private-Network', 'true')

    def answer(self, status, body, headers=()):
        data = json.dumps(body).encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(data)))
        self.cors()
        self.end_headers()
        self.wfile.write(data)

    def do_OPTIONS(self):
        self.send_response(204)
        self.cors()
        self.end_headers()

    def do_GET(self):
        path, _, query = self.path.partition('?')
        params = dict(p.split('=', 1) for p in query.split('&') if '=' in p)
        if path == '/api/v1/health':
            return self.answer(200, {'ok': True, 'rules': 'stand-in', 'db': 'sqlite'})
        if path == '/api/v1/posts':  # for tests: what was sent, in order
            with lock:
                return self.answer(200, {'posts': posts, 'games': list(games.values())})
        if path.startswith('/api/v1/boards/') and path[len('/api/v1/boards/'):] in ('1', '2', '3'):
            with lock:
                return self.answer(200, board(int(path[-1]), int(params.get('top', 10)), params.get('player')))
        self.answer(404, {'error': 'no such thing'})

    def do_POST(self):
        if self.path != '/api/v1/games':
            return self.answer(404, {'error': 'no such thing'})
        try:
            game = json.loads(self.rfile.read(int(self.headers.get('Content-Length', 0))))
            gid, player, mode, score = game['game'], game['player'], int(game['mode']), int(game['score'])
            if not isinstance(game['record'], str) or not game['record'].startswith('#'):
                raise ValueError('no recording')
        except Exception as e:  # noqa: BLE001 - a stand-in says what it didn't like
            return self.answer(400, {'error': str(e)})
        with lock:
            posts.append(gid)
            keep()
            if a.busy is not None and len(posts) == 1:
                return self.answer(429, {'error': 'too many games'}, [('Retry-After', f'{a.busy:g}')])
            if a.refuse_score is not None and score == a.refuse_score:
                return self.answer(422, {'error': 'the replay scores otherwise'})
            if a.refuse_mode is not None and mode == a.refuse_mode:
                return self.answer(422, {'error': 'the Quick Run game started at level 2; only runs from level 1 are listed'})
            if gid in games:
                g = games[gid]
                return self.answer(200, {k: g[k] for k in ('game', 'mode', 'score', 'name')} | {'rank': 0})
            known = {g['player']: g['name'] for g in games.values()}
            name = known.get(player) or f'{names[len(known) % len(names)]} {len(known) + 1}'
            at = datetime.now(timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ')
            games[gid] = {'game': gid, 'player': player, 'mode': mode, 'score': score, 'name': name,
                          'seq': len(games), 'at': at}
            keep()
        if a.hold:
            time.sleep(3600)
        with lock:
            rank = next(e['rank'] for e in board(mode, 100000, player)['entries'] if e['name'] == name)
            return self.answer(201, {'game': gid, 'mode': mode, 'score': score, 'rank': rank, 'name': name})


server = ThreadingHTTPServer(('127.0.0.1', a.port), Handler)
print(f'listening on http://127.0.0.1:{server.server_address[1]}', flush=True)
server.serve_forever()
