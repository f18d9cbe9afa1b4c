#!/usr/bin/env python3
"""The service's door: one address holding its share of connections while
another is served; bodies refused unread counted against their address;
cross-site posts refused; X-Forwarded-For read right to left past our
proxies, IPv4 written as IPv6 taken as IPv4; and the HTTP the service
refuses (a Transfer-Encoding not ending in chunked, HTTP/1.1 without Host),
HEAD on the API, Allow on every 405. Loopback has many addresses: the
clients here come from 127.0.0.2, 127.0.0.3 and so on."""
import json
import select
import socket
import time
import uuid

from service import Checks, Service, Store, arguments, game, standin_record

a = arguments(__doc__)
t = Checks()
check = t.check
store = Store('sqlite')


def connect(s, source, timeout=5):
    return socket.create_connection((s.host if s.host != '[::]' else '127.0.0.1', s.port), timeout=timeout,
                                    source_address=(source, 0))


def exchange(s, data, source='127.0.0.1', timeout=5):
    """Sends bytes from `source`; returns what comes back until the service closes."""
    with connect(s, source, timeout) as c:
        try:
            c.sendall(data)
            out = b''
            while chunk := c.recv(65536):
                out += chunk
            return out
        except OSError as e:
            return out if out else repr(e).encode()


def status_of(reply):
    return int(reply[9:12]) if reply.startswith((b'HTTP/1.1 ', b'HTTP/1.0 ')) else None


def get(path, headers=b''):
    return b'GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n%s\r\n' % (path, headers)


def post(body, headers=b'Content-Type: application/json\r\n', host=b'x'):
    return (b'POST /api/v1/games HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n%sContent-Length: %d\r\n\r\n' %
            (host, headers, len(body)) + body)


try:
    # -- One address holds its share; the others are served.
    s = Service(a.service, store.url(), extra=['--connections-per-address', '8', '--games-per-minute', '4',
                                               '--reads-per-minute', '1000'])
    held = [connect(s, '127.0.0.2') for _ in range(8)]
    more = [connect(s, '127.0.0.2') for _ in range(4)]
    closed, waiting, deadline = 0, list(more), time.monotonic() + 3
    while waiting and time.monotonic() < deadline:
        readable, _, _ = select.select(waiting, [], [], 0.2)
        for c in readable:
            closed += c.recv(1) == b''
            waiting.remove(c)
    check(closed == 4, f'connections past the share are closed: {closed} of 4')
    t0 = time.monotonic()
    reply = exchange(s, get(b'/api/v1/health'), '127.0.0.3')
    check(status_of(reply) == 200 and time.monotonic() - t0 < 1, f'another address is served: {reply[:40]}')
    for c in held[:2]:
        c.close()
    time.sleep(0.2)
    check(status_of(exchange(s, get(b'/api/v1/health'), '127.0.0.2')) == 200, 'a freed share is taken again')
    for c in held[2:] + more:
        c.close()

    # -- Bodies refused unread count as games sent from the address.
    huge = b'POST /api/v1/games HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n{' % (
        2 << 20)
    replies = [exchange(s, huge, '127.0.0.4') for _ in range(6)]
    statuses = [status_of(r) for r in replies]
    # Past the budget the wait is said first, as for any body from there.
    check(statuses == [413] * 4 + [429] * 2 and all(b'Retry-After: ' in r for r in replies[4:]),
          f'oversized bodies: {statuses}')
    reply = exchange(s, post(json.dumps(game(str(uuid.uuid4()), 2, 3, standin_record('game 2 3'))).encode()),
                     '127.0.0.4')
    check(status_of(reply) == 429 and b'Retry-After: ' in reply, f'then a game from there waits: {reply[:200]}')
    check(status_of(exchange(s, get(b'/api/v1/boards/2'), '127.0.0.4')) == 200, 'its reads go on')
    reply = exchange(s, post(json.dumps(game(str(uuid.uuid4()), 2, 3, standin_record('game 2 3'))).encode()),
                     '127.0.0.5')
    check(status_of(reply) == 201, f'another address lists a game: {reply[:60]}')

    # -- HTTP the service refuses, and HEAD and Allow.
    smuggled = (b'POST /api/v1/games HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n'
                b'Transfer-Encoding: gzip\r\n\r\nGET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n')
    reply = exchange(s, smuggled, '127.0.0.6')
    check(status_of(reply) == 400 and reply.count(b'HTTP/1.1 ') == 1, f'Transfer-Encoding: gzip: {reply[:200]}')
    reply = exchange(s, b'GET /api/v1/health HTTP/1.1\r\nConnection: close\r\n\r\n', '127.0.0.6')
    check(status_of(reply) == 400 and b'Host' in reply, f'HTTP/1.1 without Host: {reply[:200]}')
    reply = exchange(s, b'GET /api/v1/health HTTP/1.0\r\n\r\n', '127.0.0.6')
    check(status_of(reply) == 200, f'HTTP/1.0 needs no Host: {reply[:60]}')
    for path in (b'/api/v1/health', b'/api/v1/boards/2'):
        full = exchange(s, get(path), '127.0.0.7')
        head = exchange(s, get(path).replace(b'GET', b'HEAD', 1), '127.0.0.7')
        length = [line for line in full.split(b'\r\n') if line.lower().startswith(b'content-length:')]
        check(status_of(head) == 200 and head.endswith(b'\r\n\r\n') and length and length[0] in head,
              f'HEAD {path}: {head}')
    for method, path, allow in [(b'DELETE', b'/api/v1/boards/2', b'GET, HEAD'), (b'PUT', b'/api/v1/health', b'GET'),
                                (b'GET', b'/api/v1/games', b'POST'), (b'PUT', b'/index.html', b'GET, HEAD')]:
        reply = exchange(s, get(path).replace(b'GET', method, 1), '127.0.0.7')
        check(status_of(reply) == 405 and b'\r\nAllow: ' + allow in reply, f'{method} {path}: {reply[:200]}')
    s.stop()

    # -- No cross-site posting.
    own = 'https://appassets.androidplatform.net'
    s = Service(a.service, store.url(), extra=['--origin', own, '--games-per-minute', '100'])
    here = f'http://127.0.0.1:{s.port}'
    cases = [('text/plain from elsewhere', b'text/plain', 'https://evil.example', 403),
             ('a form from elsewhere', b'application/x-www-form-urlencoded', 'https://evil.example', 403),
             ('JSON from elsewhere', b'application/json', 'https://evil.example', 403),
             ('JSON from a page of no origin', b'application/json', 'null', 403),
             ('text/plain with no Origin', b'text/plain', None, 415),
             ('no Content-Type', None, None, 415),
             ('JSON from the site itself', b'application/json; charset=utf-8', here, 201),
             ('JSON from an --origin', b'application/json', own, 201),
             ('JSON from a program (no Origin)', b'Application/JSON', None, 201)]
    for what, kind, origin, code in cases:
        player = str(uuid.uuid4())
        headers = (b'Content-Type: %s\r\n' % kind if kind else b'') + (
            b'Origin: %s\r\n' % origin.encode() if origin else b'')
        reply = exchange(s, post(json.dumps(game(player, 2, 3, standin_record('game 2 3'))).encode(), headers,
                                 f'127.0.0.1:{s.port}'.encode()))
        listed = s.request('GET', f'/api/v1/boards/2?player={player}')[1]['you']
        check(status_of(reply) == code and (listed is not None) == (code == 201), f'{what}: {reply[:300]} {listed}')
    reply = exchange(s, post(b'{}', b'Content-Type: application/json\r\nOrigin: %s\r\n' % own.encode()))
    check(b'Access-Control-Allow-Origin: ' + own.encode() in reply and
          b'Access-Control-Expose-Headers: Retry-After' in reply, f'CORS exposes Retry-After: {reply[:400]}')
    s.stop()

    # -- Behind our proxies: the client is the first address from the right
    # that no proxy of ours wrote; what the client wrote itself counts for nothing.
    for listen in ('127.0.0.1:0', '[::]:0'):
        s = Service(a.service, store.url(), extra=['--listen', listen, '--reads-per-minute', '2', '--proxy', '127.0.0.1',
                                                   '--proxy', '::ffff:10.1.1.1'],
                    listen=True)
        def reads(forwarded, source='127.0.0.1'):
            return [status_of(exchange(s, get(b'/api/v1/boards/2', b''.join(b'X-Forwarded-For: %s\r\n' % f.encode()
                                                                             for f in forwarded)), source))
                    for _ in range(3)]
        # The client names itself anew each time; our proxy appends the same address.
        spoofed = [status_of(exchange(s, get(b'/api/v1/boards/2', b'X-Forwarded-For: 10.9.9.%d, 192.0.2.1\r\n' % i)))
                   for i in range(3)]
        check(spoofed == [200, 200, 429], f'{listen}: a proxy\'s appended line: {spoofed}')
        check(reads(['192.0.2.2, 10.1.1.1']) == [200, 200, 429], f'{listen}: two of our proxies')
        check(reads(['192.0.2.3', '10.1.1.1']) == [200, 200, 429], f'{listen}: two header lines')
        check(reads(['192.0.2.3, ::ffff:192.0.2.4']) == [200, 200, 429], f'{listen}: an IPv4-mapped client')
        check(reads(['::ffff:192.0.2.4']) == [429, 429, 429], f'{listen}: is its IPv4 address')
        check(reads(['192.0.2.5'], source='127.0.0.2') == [200, 200, 429] and
              reads(['192.0.2.6'], source='127.0.0.2') == [429, 429, 429], f'{listen}: not our proxy: its own address')
        s.stop()
    # -- Metrics, on a listener of their own, as Prometheus text.
    s = Service(a.service, store.url(), extra=['--metrics', '127.0.0.1:0', '--games-per-minute', '100'])
    where = s.proc.stdout.readline().strip()
    check(where.startswith('metrics on http://127.0.0.1:') and where.endswith('/metrics'), f'said: {where}')
    mport = int(where.rsplit(':', 1)[1].split('/')[0])
    s.request('GET', '/api/v1/boards/2')
    s.request('POST', '/api/v1/games', game(str(uuid.uuid4()), 2, 42, standin_record('game 2 42')))
    s.request('POST', '/api/v1/games', game(str(uuid.uuid4()), 2, 43, standin_record('game 2 42')))
    # Refused at the door of the games' route, before any reading of the game.
    s.request('POST', '/api/v1/games', game(str(uuid.uuid4()), 2, 42, standin_record('game 2 42')),
              headers={'Origin': 'https://evil.example'})
    s.request('POST', '/api/v1/games', '{}', headers={'Content-Type': 'text/plain'})
    held = connect(s, '127.0.0.8')
    held.sendall(b'GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n')
    held.recv(1)  # accepted and answered, still open
    import http.client
    c = http.client.HTTPConnection('127.0.0.1', mport, timeout=5)
    c.request('GET', '/metrics')
    r = c.getresponse()
    text = r.read().decode()
    check(r.status == 200 and r.getheader('Content-Type', '').startswith('text/plain; version=0.0.4'),
          f'/metrics: {r.status} {r.getheaders()}')
    import re
    samples, types = {}, {}
    sample = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(?:[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*",?)*\})? (\S+)$')
    for line in text.splitlines():
        if line.startswith('# TYPE '):
            _, _, name, kind = line.split(' ')
            types[name] = kind
        elif line.startswith('# HELP '):
            continue
        else:
            m = sample.match(line)
            check(m is not None, f'a line of Prometheus text: {line!r}')
            if m:
                samples[m.group(1) + (m.group(2) or '')] = float(m.group(3))
    check(types.get('huemunch_scores_requests_total') == 'counter' and
          types.get('huemunch_scores_replay_seconds') == 'histogram', f'types: {types}')
    want = {'huemunch_scores_requests_total{route="boards",status="200"}': 1,
            'huemunch_scores_requests_total{route="games",status="201"}': 1,
            'huemunch_scores_requests_total{route="health",status="200"}': 1,
            'huemunch_scores_requests_total{route="games",status="422"}': 1,
            'huemunch_scores_refusals_total{reason="score-differs"}': 1,
            'huemunch_scores_requests_total{route="games",status="403"}': 1,
            'huemunch_scores_refusals_total{reason="http-403"}': 1,
            'huemunch_scores_refusals_total{reason="http-415"}': 1,
            'huemunch_scores_replay_seconds_count': 2, 'huemunch_scores_replays_waiting': 0,
            'huemunch_scores_database_errors_total': 0}
    for key, value in want.items():
        check(samples.get(key) == value, f'{key}: {samples.get(key)} (want {value})\n{text}')
    check(samples.get('huemunch_scores_connections', 0) >= 1, f'connections: {text}')
    check(s.request('GET', '/metrics')[0] == 404, 'no metrics on the service\'s own port')
    held.close()
    s.stop()
    # -- Two game builds of two rules ids at once, while phones update: each
    # game replayed by its own rules' build, onto one board.
    import os
    import subprocess
    import tempfile
    from service import STANDIN, STANDIN_RULES
    folder = tempfile.mkdtemp(prefix='scores-build-')
    older = os.path.join(folder, 'huemunch-older')
    with open(older, 'w') as f:
        f.write(f'#!/bin/sh\nSTANDIN_RULES=0ldb0ldb0ldb exec /usr/bin/env python3 {STANDIN} "$@"\n')
    os.chmod(older, 0o755)
    s = Service(a.service, store.url('builds'), extra=['--game', older, '--games-per-minute', '100'])
    status, body, _ = s.request('GET', '/api/v1/health')
    check(body.get('rules') == STANDIN_RULES and body.get('accepts') == [STANDIN_RULES, '0ldb0ldb0ldb'],
          f'health lists both: {body}')
    new_player, old_player = str(uuid.uuid4()), str(uuid.uuid4())
    status, body, _ = s.request('POST', '/api/v1/games', game(new_player, 2, 8, standin_record('game 2 8')))
    check(status == 201, f'a game of the new build: {status} {body}')
    old = game(old_player, 2, 9, standin_record('game 2 9', rules='0ldb0ldb0ldb'), rules='0ldb0ldb0ldb')
    status, body, _ = s.request('POST', '/api/v1/games', old)
    check(status == 201 and body['rank'] == 1, f'a game of the old build: {status} {body}')
    status, body, _ = s.request('POST', '/api/v1/games', dict(old, game=str(uuid.uuid4()), score=10))
    check(status == 422 and body.get('reason') == 'score-differs', f'replayed by its own build: {status} {body}')
    mixed = game(old_player, 2, 9, standin_record('game 2 9', rules=STANDIN_RULES), rules='0ldb0ldb0ldb')
    status, body, _ = s.request('POST', '/api/v1/games', mixed)
    check(status == 422, f'a recording of other rules than it claims: {status} {body}')
    status, body, _ = s.request('POST', '/api/v1/games', game(old_player, 2, 9, standin_record('game 2 9'),
                                                              rules='0123456789ab'))
    check(status == 422 and STANDIN_RULES in body['error'] and '0ldb0ldb0ldb' in body['error'],
          f'rules of neither: {status} {body}')
    board = s.request('GET', '/api/v1/boards/2')[1]
    check([e['score'] for e in board['entries']][:2] == [9, 8], f'one board for both: {board}')
    s.stop()
    r = subprocess.run([a.service, '--db', store.url(), '--game', STANDIN, '--game', STANDIN], capture_output=True,
                       text=True, timeout=20)
    check(r.returncode == 2 and 'two --game builds' in r.stderr, f'the same rules twice: {r.returncode} {r.stderr}')
    import shutil
    shutil.rmtree(folder, ignore_errors=True)
finally:
    store.close()
t.done()
