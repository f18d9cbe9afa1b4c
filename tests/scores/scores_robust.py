#!/usr/bin/env python3
"""The service under abuse on one store: random requests and bytes, huge
headers and bodies, slow and idle clients, more connections than it holds;
a lost database (PostgreSQL); and a SIGKILL under load, after which every game
that got a 201 is there."""
import concurrent.futures
import os
import random
import select
import socket
import threading
import time
import uuid

from service import Checks, Service, Store, arguments, game, standin_record

a = arguments(__doc__)
t = Checks()
check = t.check
store = Store(a.store)
rng = random.Random(16)


def raw(s, data, wait=5.0):
    """Sends bytes, returns what comes back until the service closes or stops."""
    with socket.create_connection((s.host, s.port), timeout=wait) as c:
        try:
            c.sendall(data)
            c.shutdown(socket.SHUT_WR)
            out = b''
            while chunk := c.recv(65536):
                out += chunk
            return out
        except OSError:
            return b''


def quick(s):
    t0 = time.monotonic()
    status = s.request('GET', '/api/v1/health', timeout=5)[0]
    return status == 200 and time.monotonic() - t0 < 1


try:
    url = store.url()
    s = Service(a.service, url, extra=['--games-per-minute', '100000', '--reads-per-minute', '1000000',
                                       '--read-timeout', '2', '--max-connections', '300',
                                       '--connections-per-address', '1000'])

    # Random requests: methods, paths, headers and bodies, and plain noise.
    words = [b'GET', b'POST', b'HEAD', b'PUT', b'OPTIONS', b'\x00', b'G\xffT']
    paths = [b'/api/v1/games', b'/api/v1/boards/2?top=', b'/api/v1/health', b'/%', b'/..%2f', b'*', b'',
             b'/api/v1/boards/' + b'9' * 300]
    statuses = set()
    for i in range(int(os.environ.get('SCORES_FUZZ_REQUESTS', '300'))):
        if i % 3 == 0:
            data = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 400)))
        else:
            body = rng.choice([b'', b'{}', b'{"game":', bytes(rng.randrange(256) for _ in range(50)),
                               b'{"mode":2,"score":1e999}', b'[' * 5000, b'"\\ud800"'])
            length = rng.choice([len(body), len(body) + 10, 0, -1, 99999999999])
            data = (rng.choice(words) + b' ' + rng.choice(paths) + b' HTTP/1.1\r\nHost: x\r\n' +
                    rng.choice([b'', b'Transfer-Encoding: chunked\r\n', b'Content-Type: application/json\r\n']) +
                    (b'Content-Length: %d\r\n' % length if length >= 0 else b'') + b'\r\n' + body)
        reply = raw(s, data, wait=3)
        if reply.startswith(b'HTTP/1.1 '):
            statuses.add(int(reply[9:12]))
    check(s.proc.poll() is None and quick(s), 'the service answers after random requests')
    check(not any(500 <= x < 600 and x != 503 for x in statuses), f'no server errors: {sorted(statuses)}')

    # Huge headers, a huge body.
    reply = raw(s, b'GET /api/v1/health HTTP/1.1\r\nHost: x\r\nX-Big: ' + b'a' * 200000 + b'\r\n\r\n')
    check(reply.startswith(b'HTTP/1.1 431'), f'huge headers: {reply[:40]}')
    reply = raw(s, b'POST /api/v1/games HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n{' % (2 << 20))
    check(reply.startswith(b'HTTP/1.1 413'), f'huge body: {reply[:40]}')

    # A slow client is cut off at the read limit; idle ones wait; other
    # requests go on meanwhile.
    slow = socket.create_connection((s.host, s.port))
    idle = [socket.create_connection((s.host, s.port)) for _ in range(200)]
    cut = None
    t0 = time.monotonic()
    try:
        for ch in b'GET /api/v1/health HTTP/1.1\r\nHost: slow\r\n':
            slow.sendall(bytes([ch]))
            time.sleep(0.1)
            if not quick(s):
                check(False, 'a request waited behind a slow client')
                break
    except OSError:
        cut = time.monotonic() - t0
    check(cut is not None and cut < 4, f'the slow client was cut at {cut}')
    over = [socket.create_connection((s.host, s.port)) for _ in range(150)]  # past the 300 held
    time.sleep(0.5)
    readable, _, _ = select.select(over, [], [], 1)
    refused = 0
    for c in readable:
        try:
            refused += c.recv(1) == b''
        except OSError:
            refused += 1
    check(refused >= 40, f'connections past the limit are closed: {refused}')
    for c in idle + over + [slow]:
        c.close()
    time.sleep(0.3)
    check(quick(s), 'the service answers after the connections')
    s.stop()

    if a.store == 'postgresql':
        # The database goes away: 503, the boards still read; back: listed.
        s = Service(a.service, url, extra=['--games-per-minute', '1000'])
        player = str(uuid.uuid4())
        check(s.request('POST', '/api/v1/games', game(player, 2, 3, standin_record('game 2 3')))[0] == 201,
              'listed before the loss')
        store.pg.run('pg_ctl', '-D', store.pg.data, '-s', '-w', '-m', 'fast', 'stop')
        status, body, h = s.request('POST', '/api/v1/games', game(player, 2, 4, standin_record('game 2 4')))
        check(status == 503 and h.get('Retry-After') and body.get('error'), f'lost: {status} {body}')
        check(s.request('GET', '/api/v1/boards/2')[1]['total'] == 1, 'boards read without the database')
        store.pg.run('pg_ctl', '-D', store.pg.data, '-s', '-w', '-l', os.path.join(store.pg.dir, 'log'), '-o',
                     f"-k {store.pg.dir} -c listen_addresses=''", 'start')
        status, body, _ = s.request('POST', '/api/v1/games', game(player, 2, 5, standin_record('game 2 5')))
        check(status == 201, f'reconnected: {status} {body}')
        s.stop()

    # SIGKILL under load: every 201 survives the restart.
    s = Service(a.service, url, extra=['--games-per-minute', '100000'])
    listed, lock, stop = [], threading.Lock(), threading.Event()

    def send():
        while not stop.is_set():
            g = game(str(uuid.uuid4()), 2, rng.randrange(1000), '')
            g['record'] = standin_record(f'game 2 {g["score"]}')
            try:
                if s.request('POST', '/api/v1/games', g, timeout=10)[0] == 201:
                    with lock:
                        listed.append(g)
            except OSError:
                pass

    threads = [threading.Thread(target=send) for _ in range(8)]
    for th in threads:
        th.start()
    time.sleep(2)
    s.stop(kill=True)
    stop.set()
    for th in threads:
        th.join()
    s = Service(a.service, url, extra=['--games-per-minute', '100000', '--reads-per-minute', '100000'])
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        again = list(pool.map(lambda g: s.request('POST', '/api/v1/games', g)[0], listed))
    check(len(listed) > 10 and all(x == 200 for x in again),
          f'{again.count(200)} of {len(listed)} listed games were there after SIGKILL')
    s.stop()
finally:
    store.close()
t.done()
