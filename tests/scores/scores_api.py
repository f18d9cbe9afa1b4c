#!/usr/bin/env python3
"""The scores API over HTTP on one store: listing after the replay, resends,
the boards' ranks and names, every refusal with its reason while the service
keeps answering, the limits, CORS, and the site served beside it."""
import concurrent.futures
import os
import shutil
import signal
import socket
import tempfile
import time
import uuid

from service import (STANDIN_RULES, Checks, Service, Store, arguments, game, name_of, standin_record)

a = arguments(__doc__)
t = Checks()
store = Store(a.store)
site = tempfile.mkdtemp(prefix='scores-site-')
try:
    with open(os.path.join(site, 'index.html'), 'w') as f:
        f.write('<!doctype html><p>Hue Munch</p>')
    with open(os.path.join(site, 'huemunch.wasm'), 'wb') as f:
        f.write(b'\0asm' + bytes(100))
    with open(os.path.join(site, 'huemunch.wasm.br'), 'wb') as f:
        f.write(b'brotli')
    origin = 'https://appassets.androidplatform.net'
    s = Service(a.service, store.url(), extra=['--site', site, '--origin', origin, '--games-per-minute', '1000',
                                               '--reads-per-minute', '100000'])
    check = t.check

    status, body, _ = s.request('GET', '/api/v1/health')
    check(status == 200 and body == {'ok': True, 'rules': STANDIN_RULES, 'accepts': [STANDIN_RULES], 'db': a.store},
          f'health: {status} {body}')

    # Listed, resent, ranked.
    ann, bob, cy = (str(uuid.uuid4()) for _ in range(3))
    first = game(ann, 2, 42, standin_record('game 2 42'))
    status, listed, _ = s.request('POST', '/api/v1/games', first)
    want = {'game': first['game'], 'mode': 2, 'score': 42, 'rank': 1, 'name': name_of(ann)}
    check(status == 201 and listed == want, f'listed: {status} {listed}')
    status, again, _ = s.request('POST', '/api/v1/games', first)
    check(status == 200 and again == want, f'resent: {status} {again}')
    upper = dict(first, game=first['game'].upper())
    check(s.request('POST', '/api/v1/games', upper)[0] == 200, 'the id in capitals is the same game')
    status, body, _ = s.request('POST', '/api/v1/games', dict(first, score=41, record=standin_record('game 2 41')))
    check(status == 409, f'the same game id with another score: {status} {body}')

    status, body, _ = s.request('POST', '/api/v1/games', game(bob, 2, 50, standin_record('game 2 50')))
    check(status == 201 and body['rank'] == 1, f'a better game: {status} {body}')
    status, body, _ = s.request('POST', '/api/v1/games', game(cy, 2, 42, standin_record('game 2 42')))
    check(status == 201 and body['rank'] == 3, f'a tie ranks after the earlier game: {status} {body}')
    status, body, _ = s.request('POST', '/api/v1/games', game(ann, 2, 7, standin_record('game 2 7')))
    check(status == 201 and body['rank'] == 4, f'a worse game of a listed player: {status} {body}')
    s.request('POST', '/api/v1/games', game(ann, 1, 900, standin_record('game 1 900 1')))

    status, board, _ = s.request('GET', f'/api/v1/boards/2?top=2&player={cy}')
    check(status == 200 and board['mode'] == 2 and board['total'] == 3, f'board: {status} {board}')
    check([(e['rank'], e['name'], e['score']) for e in board['entries']] ==
          [(1, name_of(bob), 50), (2, name_of(ann), 42)], f'board entries: {board}')
    check(board['you'] and board['you']['rank'] == 3 and board['you']['name'] == name_of(cy), f'you: {board}')
    at = board['entries'][0]['at']
    check(len(at) == 20 and at[4] == '-' and at[10] == 'T' and at.endswith('Z'), f'at: {at}')
    status, board, _ = s.request('GET', f'/api/v1/boards/1?player={bob}')
    check(status == 200 and board['total'] == 1 and board['you'] is None and board['entries'][0]['score'] == 900,
          f'Quick Run board: {board}')
    status, board, _ = s.request('GET', '/api/v1/boards/3')
    check(status == 200 and board == {'mode': 3, 'total': 0, 'entries': [], 'you': None}, f'empty board: {board}')
    for path, code in [('/api/v1/boards/4', 404), ('/api/v1/boards/2?top=101', 400), ('/api/v1/boards/2?top=0', 400),
                       ('/api/v1/boards/2?top=x', 400), ('/api/v1/boards/2?player=nobody', 400),
                       ('/api/v1/nothing', 404), ('/api/v2/health', 404)]:
        status, body, _ = s.request('GET', path)
        check(status == code and isinstance(body, dict) and body.get('error'), f'{path}: {status} {body}')

    # Refused, each with its reason; the slow ones run while the others go on.
    p = str(uuid.uuid4())
    # 422 only when the game itself is false, with a stable reason code; the
    # service's own trouble (a replay that hangs, crashes or swells, which
    # the game never does) is a 503 that the client answers by sending again.
    cases = [
        ('one point more', game(p, 2, 43, standin_record('game 2 42')), 422, 'the replay scored 42, not 43',
         'score-differs'),
        ('another mode', game(p, 3, 42, standin_record('game 2 42')), 422, 'was Classic, not Casual', 'mode-differs'),
        ('not ended', game(p, 2, 42, standin_record('none')), 422, "the recording's game hasn't ended",
         'game-not-ended'),
        ('cut', game(p, 2, 42, standin_record('game 2 42', 'frames 60\nfra')), 422, 'not a command the game knows',
         'not-a-script'),
        ('over-long', game(p, 2, 42, standin_record('game 2 42', 'wait 36000\nframes 1\n')), 422,
         'longer than the 10 hours', 'too-long'),
        ('other rules in the recording', game(p, 2, 42, standin_record('game 2 42', rules='0123456789ab')), 422,
         'made under rules 0123456789ab', 'rules-differ'),
        ('other rules claimed', game(p, 2, 42, standin_record('game 2 42'), rules='0123456789ab'), 422,
         'played under rules 0123456789ab', 'rules-differ'),
        ('Quick Run from level 5', game(p, 1, 42, standin_record('game 1 42 5')), 422, 'started at level 5',
         'quick-run-level'),
        ('too fast', game(p, 2, 42, standin_record('game 2 42', 'tap 1 1\n' * 11)), 422, 'touch changes', 'too-fast'),
        ('off screen', game(p, 2, 42, standin_record('game 2 42', 'down 0 961 5\n')), 422, 'outside the screen',
         'outside-screen'),
        ('built-in player', game(p, 2, 42, standin_record('game 2 42', 'autoplay on\nwait 9\n')), 422,
         'built-in player', 'not-input'),
        ('random position past a day', game(p, 2, 42, standin_record('game 2 42', 'frames 1\n').replace(
            'frame 960x640\n', 'frame 960x640\ndraws 250001\n')), 422, 'past the 250000 draws', 'random-position'),
        ('hangs', game(p, 2, 42, standin_record('hang')), 503, "the replay didn't end in", 'replay-timeout'),
        # On a loaded machine the spinning replay may reach the wall-clock
        # limit before its processor time: told apart either way.
        ('spins', game(p, 2, 42, standin_record('spin')), (422, 503),
         ('s of processor time', "the replay didn't end in"), ('replay-cpu', 'replay-timeout')),
        ('crashes', game(p, 2, 42, standin_record('crash')), 503, 'stopped on signal 11', 'replay-crashed'),
        ('swells', game(p, 2, 42, standin_record('memory')), 503, 'the replay ended with status 1', 'replay-failed'),
        ('not JSON', '{"game": ', 400, 'not JSON', None),
        ('not UTF-8', b'{"game": "\xff"}', 400, 'not UTF-8', None),
        ('not an object', '[1]', 400, 'JSON object', None),
        ('no uuid', dict(game(p, 2, 1, 'x'), game='42'), 400, 'game must be a UUID', None),
        ('mode 4', game(p, 4, 1, 'x'), 400, 'mode must be', None),
        ('score as text', game(p, 2, '42', 'x'), 400, 'score must be', None),
        ('score fraction', game(p, 2, 4.5, 'x'), 400, 'score must be', None),
        ('record missing', {k: v for k, v in game(p, 2, 1, 'x').items() if k != 'record'}, 400, 'record must be',
         None),
    ]
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        futures = {pool.submit(s.request, 'POST', '/api/v1/games', body): (what, code, reason, why)
                   for what, body, code, reason, why in cases}
        # While replays hang and spin, the others are answered at once.
        time.sleep(0.5)
        t0 = time.monotonic()
        status, _, _ = s.request('GET', '/api/v1/health')
        check(status == 200 and time.monotonic() - t0 < 2, 'health answers while replays hang')
        for f, (what, code, reason, why) in futures.items():
            status, body, headers = f.result()
            reasons = reason if isinstance(reason, tuple) else (reason,)
            codes = code if isinstance(code, tuple) else (code,)
            whys = why if isinstance(why, tuple) else (why,)
            check(status in codes and isinstance(body, dict) and any(r in body.get('error', '') for r in reasons)
                  and body.get('reason') in whys, f'{what}: {status} {body}')
            if status == 503:
                check(headers.get('Retry-After', '').isdigit(), f'{what}: a 503 says when to come back: {headers}')
    check(time.monotonic() - started < 30, 'the refusals took too long')
    status, board, _ = s.request('GET', f'/api/v1/boards/2?player={p}')
    check(board['total'] == 3 and board['you'] is None, f'nothing refused was listed: {board}')
    check(s.request('GET', '/api/v1/health')[0] == 200, 'the service answers after the refusals')
    check(s.request('GET', '/api/v1/games')[0] == 405, 'GET on games')

    # CORS for the configured origins only.
    _, _, h = s.request('GET', '/api/v1/health', headers={'Origin': origin})
    check(h.get('Access-Control-Allow-Origin') == origin, f'CORS for {origin}: {h}')
    _, _, h = s.request('GET', '/api/v1/health', headers={'Origin': 'https://elsewhere.example'})
    check('Access-Control-Allow-Origin' not in h, f'no CORS for other origins: {h}')
    status, _, h = s.request('OPTIONS', '/api/v1/games',
                             headers={'Origin': origin, 'Access-Control-Request-Method': 'POST'})
    check(status == 204 and 'POST' in h.get('Access-Control-Allow-Methods', ''), f'preflight: {status} {h}')
    status, _, _ = s.request('OPTIONS', '/api/v1/games', headers={'Origin': 'https://elsewhere.example'})
    check(status == 403, f'preflight from elsewhere: {status}')

    # The site beside the API.
    status, body, h = s.request('GET', '/')
    check(status == 200 and h.get('Content-Type') == 'text/html; charset=utf-8' and
          h.get('Cache-Control') == 'no-cache' and h.get('ETag'), f'index: {status} {h}')
    status, body, h = s.request('GET', '/', headers={'If-None-Match': h['ETag']})
    check(status == 304, f'unchanged: {status}')
    status, body, h = s.request('GET', '/huemunch.wasm', headers={'Accept-Encoding': 'gzip, br'})
    check(status == 200 and h.get('Content-Encoding') == 'br' and h.get('Content-Type') == 'application/wasm' and
          body == b'brotli' and h.get('Vary') == 'Accept-Encoding', f'wasm, brotli: {status} {h}')
    status, body, h = s.request('GET', '/huemunch.wasm')
    check(status == 200 and 'Content-Encoding' not in h and len(body) == 104, f'wasm, plain: {status} {h}')
    status, body, h = s.request('HEAD', '/huemunch.wasm')
    check(status == 200 and h.get('Content-Length') == '104' and not body, f'HEAD: {status} {h}')
    for path in ['/../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '/nothing.js']:
        check(s.request('GET', path)[0] == 404, f'{path} is not served')
    check(s.request('POST', '/index.html', 'x')[0] == 405, 'POST to the site')
    s.stop()
    log = s.logged()
    check('POST /api/v1/games 201 ' in log and 'GET /api/v1/boards/2 200 ' in log, 'one line per request')
    check(ann not in log and 'player=' not in log, 'the log names no player')

    # One replay after another in the same place: a replay that leaves no
    # result never reads the one before it left.
    s = Service(a.service, store.url(), extra=['--replays', '1'])
    check(s.request('POST', '/api/v1/games', game(str(uuid.uuid4()), 2, 42, standin_record('game 2 42')))[0] == 201,
          'listed before a replay that leaves no result')
    status, body, _ = s.request('POST', '/api/v1/games', game(str(uuid.uuid4()), 2, 42, standin_record('quiet')))
    check(status == 503 and body.get('reason') == 'replay-failed' and 'left no result' in body.get('error', ''),
          f'no result: {status} {body}')
    s.stop()

    # The limits: per address, then per player.
    s = Service(a.service, store.url(), extra=['--games-per-minute', '3', '--reads-per-minute', '4'])
    statuses = [s.request('GET', '/api/v1/boards/2')[0] for _ in range(5)]
    check(statuses == [200, 200, 200, 200, 429], f'reads a minute: {statuses}')
    status, body, h = s.request('GET', '/api/v1/boards/2')
    check(status == 429 and 0 < int(h.get('Retry-After', '0')) <= 60 and body.get('error'), f'429: {status} {h}')
    dan = str(uuid.uuid4())
    sent = game(dan, 2, 1, standin_record('game 2 1'))
    statuses = [s.request('POST', '/api/v1/games', sent)[0] for _ in range(4)]
    check(statuses == [201, 200, 200, 429], f'games a minute: {statuses}')
    s.stop()
    # Behind a load balancer of ours, each client's address counts apart;
    # what a client puts before it in X-Forwarded-For counts for nothing.
    s = Service(a.service, store.url(), extra=['--reads-per-minute', '2', '--proxy', '127.0.0.1'])
    statuses = [s.request('GET', '/api/v1/boards/2', headers={'X-Forwarded-For': f'10.9.9.9, 192.0.2.{i // 2}'})[0]
                for i in range(5)]
    check(statuses == [200, 200, 200, 200, 200], f'reads behind a proxy: {statuses}')
    statuses = [s.request('GET', '/api/v1/boards/2', headers={'X-Forwarded-For': '192.0.2.77'})[0] for _ in range(3)]
    check(statuses == [200, 200, 429], f'one client behind a proxy: {statuses}')
    s.stop()

    # A real game, recorded by the game and played by touches alone.
    import classic_recording
    folder = tempfile.mkdtemp(prefix='scores-rec-', dir=site)
    rec_path = os.path.join(folder, 'classic.txt')
    score = classic_recording.make(a.game, rec_path, 15, a.resources)
    record = open(rec_path).read()
    rules = next(line.split()[1] for line in record.splitlines() if line.startswith('rules '))
    s = Service(a.service, store.url('real'), game=a.game, extra=['--resources', a.resources])
    check(s.request('GET', '/api/v1/health')[1]['rules'] == rules, 'the service reads the game\'s rules id')
    eve = str(uuid.uuid4())
    real = game(eve, 2, score, record, rules)
    status, body, _ = s.request('POST', '/api/v1/games', real)
    check(status == 201 and body == {'game': real['game'], 'mode': 2, 'score': score, 'rank': 1, 'name': name_of(eve)},
          f'a real Classic game of {score}: {status} {body}')
    check(s.request('POST', '/api/v1/games', real)[:2] == (200, body), 'the real game sent again')
    # It went through the game's replay workers; a worker that dies is
    # replaced, and the refusals below replay in the new ones.
    workers = s.replay_workers()
    check(workers and "didn't start" not in s.logged(), f'replay workers: {workers} {s.logged()[-300:]}')
    for pid in workers:
        os.kill(pid, signal.SIGKILL)
    lines = record.splitlines(keepends=True)
    cut = ''.join(lines[:len(lines) // 2])
    for what, sent, reason in [
            ('one point more', dict(real, game=str(uuid.uuid4()), score=score + 1),
             f'the replay scored {score}, not {score + 1}'),
            ('another mode', dict(real, game=str(uuid.uuid4()), mode=3), 'was Classic, not Casual'),
            ('cut', dict(real, game=str(uuid.uuid4()), record=cut), "the recording's game hasn't ended"),
            ('cut in a line', dict(real, game=str(uuid.uuid4()), record=cut + 'fra'), 'not a command the game knows'),
            ('over-long', dict(real, game=str(uuid.uuid4()), record=record + 'wait 36000\n'), 'longer than the 10 hours'),
            ('another rules id', dict(real, game=str(uuid.uuid4()), record=record.replace(rules, '0123456789ab')),
             'made under rules 0123456789ab')]:
        status, body, _ = s.request('POST', '/api/v1/games', sent)
        check(status == 422 and reason in body.get('error', ''), f'real {what}: {status} {body}')
    status, board, _ = s.request('GET', f'/api/v1/boards/2?player={eve}')
    check(board['total'] == 1 and board['entries'][0]['score'] == score and board['you']['rank'] == 1,
          f'the real board: {board}')
    replaced = s.replay_workers()
    check(replaced and not set(replaced) & set(workers), f'workers replaced: {workers} then {replaced}')
    s.stop()

    # A game that has no replay worker (the stand-in has none) still replays,
    # the slow way, and says so once.
    older = os.path.join(site, 'huemunch-without-worker')
    os.symlink(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'standin-game.py'), older)
    s = Service(a.service, store.url('older'), game=older)
    for what, sent, code, reason in [('listed', game(str(uuid.uuid4()), 2, 7, standin_record('game 2 7')), 201, ''),
                                     ('crashes', game(str(uuid.uuid4()), 2, 7, standin_record('crash')), 503,
                                      'stopped on signal 11')]:
        status, body, _ = s.request('POST', '/api/v1/games', sent)
        check(status == code and reason in body.get('error', ''), f'without a worker, {what}: {status} {body}')
    check(s.logged().count("didn't start") == 1 and not s.replay_workers(), f'without a worker: {s.logged()}')
    s.stop()

    # A taken port is one line.
    with socket.socket() as taken:
        taken.bind(('127.0.0.1', 0))
        taken.listen()
        import subprocess
        r = subprocess.run([a.service, '--listen', f'127.0.0.1:{taken.getsockname()[1]}', '--db', store.url(),
                            '--game', os.path.join(os.path.dirname(__file__), 'standin-game.py')],
                           capture_output=True, text=True, timeout=20)
        check(r.returncode == 1 and r.stderr.count('\n') == 1 and 'in use' in r.stderr, f'taken port: {r.stderr}')
finally:
    shutil.rmtree(site, ignore_errors=True)
    store.close()
t.done()
