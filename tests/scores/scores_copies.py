#!/usr/bin/env python3
"""Two copies of the service on one database: each shows what the other
lists, and the operator's removals, within 2 s; a late commit (PostgreSQL,
where commits land in any order) is seen past a thousand later listings; a
frozen PostgreSQL answers 503 with Retry-After in seconds, and nothing
half-written stays. The operator's commands that change the boards and read
them (remove-game, remove-player, restore-player, top, show-game)."""
import json
import os
import signal
import subprocess
import time
import uuid

from service import Checks, Service, Store, arguments, game, name_of, standin_record

a = arguments(__doc__)
t = Checks()
check = t.check
store = Store(a.store)


def admin(*args, stdin=''):
    r = subprocess.run([a.service, 'admin', *args, '--db', url], input=stdin, capture_output=True, text=True,
                       timeout=60)
    return r.returncode, r.stdout, r.stderr


def psql_or_sqlite(sql, database='scores'):
    if store.pg:
        subprocess.run(['psql', '-h', store.pg.dir, '-U', store.pg.user, '-d', database, '-q', '-c', sql], check=True)
    else:
        import sqlite3
        db = sqlite3.connect(url[len('sqlite:'):])
        db.executescript(sql)
        db.close()


def shown(s, mode, player):
    board = s.request('GET', f'/api/v1/boards/{mode}?player={player}&top=100')[1]
    return board['you'] is not None


def within(seconds, what):
    """Waits until what() holds; returns the time it took, or None."""
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        if what():
            return time.monotonic() - t0
        time.sleep(0.05)
    return None


try:
    url = store.url()
    fast = ['--games-per-minute', '100000', '--reads-per-minute', '1000000']
    one, two = Service(a.service, url, extra=fast), Service(a.service, url, extra=fast)
    ann, bob, cy = (str(uuid.uuid4()) for _ in range(3))
    games = {p: game(p, 2, score, standin_record(f'game 2 {score}')) for p, score in [(ann, 40), (bob, 50), (cy, 30)]}
    for p, g in games.items():
        check(one.request('POST', '/api/v1/games', g)[0] == 201, 'listed on the first copy')
    lags = [within(2, lambda p=p: shown(two, 2, p)) for p in games]
    check(all(lag is not None for lag in lags), f'the other copy shows them within 2 s: {lags}')
    worst = max(lag for lag in lags if lag is not None) if all(lags) else None
    print(f'the copies\' lag: {worst}')

    # -- The operator's commands, followed by both copies.
    code, out, err = admin('top', '2')
    rows = [line.split('\t') for line in out.splitlines()]
    check(code == 0 and rows[0] == ['rank', 'score', 'player', 'game', 'listed'] and
          [(r[0], r[1], r[2], r[3]) for r in rows[1:]] == [('1', '50', bob, games[bob]['game']),
                                                           ('2', '40', ann, games[ann]['game']),
                                                           ('3', '30', cy, games[cy]['game'])] and
          rows[1][4].endswith('Z'), f'top 2: {code} {out} {err}')
    code, out, _ = admin('top', '2', '1')
    check(code == 0 and len(out.splitlines()) == 2, f'top 2 1: {out}')

    code, _, err = admin('remove-game', games[bob]['game'])
    check(code == 0 and err.count('\n') == 1 and 'removed game' in err, f'remove-game: {code} {err}')
    for s in (one, two):
        check(within(2, lambda s=s: not shown(s, 2, bob)), 'a removed game leaves both copies within 2 s')
    check(one.request('GET', '/api/v1/boards/2')[1]['entries'][0]['name'] == name_of(ann), 'the next best is first')
    code, _, err = admin('remove-game', games[bob]['game'])
    check(code == 1 and err.count('\n') == 1 and 'no listed game' in err, f'removed twice: {code} {err}')
    status, body, _ = two.request('POST', '/api/v1/games', games[bob])
    check(status == 403 and body.get('reason') == 'removed-game' and not shown(two, 2, bob),
          f'a removed game sent again stays off: {status} {body}')
    # show-game writes listed games only: one taken down says so, in one line.
    code, out, err = admin('show-game', games[bob]['game'])
    check(code == 1 and out == '' and err.count('\n') == 1 and 'off the boards: it was removed' in err,
          f'show-game of a removed game: {code} {out!r} {err}')

    # A player's better and worse games: removed together, back together.
    worse = game(ann, 2, 10, standin_record('game 2 10'))
    check(one.request('POST', '/api/v1/games', worse)[0] == 201, 'a worse game of ann')
    code, _, err = admin('remove-player', ann)
    check(code == 0 and 'removed player' in err, f'remove-player: {code} {err}')
    for s in (one, two):
        check(within(2, lambda s=s: not shown(s, 2, ann)), 'a removed player leaves both copies')
    for s in (one, two):
        check(within(2, lambda s=s: s.request('POST', '/api/v1/games', game(ann, 2, 60, standin_record(
            'game 2 60')))[0] == 403), 'a removed player\'s further games get 403')
    check(shown(one, 2, cy) and not shown(one, 2, ann), 'ann\'s new game stays out')
    code, out, err = admin('show-game', games[ann]['game'])
    check(code == 1 and out == '' and err.count('\n') == 1 and f'its player {ann} is removed' in err,
          f'show-game of a removed player\'s game: {code} {out!r} {err}')
    code, _, err = admin('restore-player', ann)
    check(code == 0 and 'restored player' in err, f'restore-player: {code} {err}')
    for s in (one, two):
        check(within(2, lambda s=s: s.request('GET', f'/api/v1/boards/2?player={ann}')[1]['you'] and
                     s.request('GET', f'/api/v1/boards/2?player={ann}')[1]['you']['score'] == 40),
              'a restored player is back with the best game')
    code, _, err = admin('restore-player', ann)
    check(code == 1 and "isn't removed" in err, f'restored twice: {code} {err}')
    code, out, _ = admin('show-game', games[ann]['game'])
    check(code == 0 and out == games[ann]['record'], f'show-game of a restored player\'s best: {code} {out!r}')
    code, out, err = admin('show-game', str(uuid.uuid4()))
    check(code == 1 and out == '' and 'no game has the id' in err, f'show-game of no game: {code} {err}')

    # show-game: a recording kept (here, one imported) is written out whole.
    kept = {'game': str(uuid.uuid4()), 'player': str(uuid.uuid4()), 'mode': 3, 'score': 5,
            'at': '2026-12-24T20:13:19Z', 'record': 'rules feedc0ffee42\nframe 960x640\nframes 60\n'}
    admin('import', stdin=json.dumps(kept) + '\n')
    code, out, _ = admin('show-game', kept['game'])
    check(code == 0 and out == kept['record'], f'show-game: {code} {out!r}')
    # The service keeps the recordings of players' bests: cy's first game
    # was one, a worse second game is not.
    code, out, _ = admin('show-game', games[cy]['game'])
    check(code == 0 and out == games[cy]['record'], f'show-game of a best as sent: {code} {out!r}')
    worse = game(cy, 2, 20, standin_record('game 2 20'))
    check(one.request('POST', '/api/v1/games', worse)[0] == 201, 'a worse game listed')
    code, _, err = admin('show-game', worse['game'])
    check(code == 1 and 'kept no recording' in err, f'show-game of a game kept without: {code} {err}')
    for args, reason in [(('remove-game', 'x'), 'wants a UUID'), (('top', '4'), 'MODE'), (('top', '2', '0'), 'N'),
                         (('remove-player',), 'wants 1 argument'), (('top',), 'MODE')]:
        code, _, err = admin(*args)
        check(code == 2 and err.count('\n') == 1 and reason in err, f'admin {args}: {code} {err}')

    # -- Two players whose ids make one name: the later gets another, the same
    # on both copies, and kept from then on.
    seen = {}
    while True:
        p = str(uuid.uuid4())
        n = name_of(p)
        if n in seen:
            first, second = seen[n], p
            break
        seen[n] = p
    check(one.request('POST', '/api/v1/games', game(first, 3, 5, standin_record('game 3 5')))[0] == 201, 'first')
    status, body, _ = two.request('POST', '/api/v1/games', game(second, 3, 6, standin_record('game 3 6')))
    check(status == 201 and body['name'] == name_of(second, 1), f'the second is named anew: {body}')
    def you(s, p, mode=3):
        entry = s.request('GET', f'/api/v1/boards/{mode}?player={p}')[1]['you']
        return entry and entry['name']

    for s in (one, two):
        check(within(2, lambda s=s: (you(s, first), you(s, second)) == (name_of(first), name_of(second, 1))),
              'both copies show the two names')
    names = [e['name'] for e in one.request('GET', '/api/v1/boards/3?top=100')[1]['entries']]
    check(len(names) == len(set(names)), f'no name twice: {names}')

    # A name given after the board was read (by a copy that named the player
    # first, or the naming of a database from before names) shows on the
    # next reads of that board, on every network thread, however often it
    # was read before.
    def entry_names(s):
        return {e['name'] for e in s.request('GET', '/api/v1/boards/3?top=100')[1]['entries']}

    dee = str(uuid.uuid4())
    check(one.request('POST', '/api/v1/games', game(dee, 3, 4, standin_record('game 3 4')))[0] == 201, 'dee')
    for _ in range(8):
        check(name_of(dee) in entry_names(one), 'dee on the board')
    given = 'Given Later 1'
    psql_or_sqlite(f"INSERT INTO renamed_players (player, name) VALUES ('{dee}', '{given}')")
    check(within(2, lambda: all(given in entry_names(one) and name_of(dee) not in entry_names(one)
                                for _ in range(8))), f'a name given later shows: {entry_names(one)}')

    # A database from before names were kept: its players are named at start,
    # the first listed keeping the name.
    old = store.url('unnamed')
    rows = ''.join(json.dumps({'game': str(uuid.uuid4()), 'player': p, 'mode': 3, 'score': sc,
                               'at': '2026-12-24T20:13:19Z'}) + '\n' for p, sc in [(first, 5), (second, 9)])
    subprocess.run([a.service, 'admin', 'import', '--db', old], input=rows, capture_output=True, text=True, check=True)
    forget = 'DELETE FROM player_names; DELETE FROM renamed_players; DELETE FROM names_filled;'
    if store.pg:
        subprocess.run(['psql', '-h', store.pg.dir, '-U', store.pg.user, '-d', 'unnamed', '-q', '-c', forget],
                       check=True)
    else:
        import sqlite3
        db = sqlite3.connect(old[len('sqlite:'):])
        db.executescript(forget)
        db.close()
    u = Service(a.service, old)
    names = [e['name'] for e in u.request('GET', '/api/v1/boards/3')[1]['entries']]
    check(names == [name_of(second, 1), name_of(first)], f'named at start: {names}')
    u.stop()

    if a.store == 'postgresql':
        # -- A late commit: its number is taken, then 1,100 later ones commit first.
        late_player = str(uuid.uuid4())
        psql = subprocess.Popen(['psql', '-h', store.pg.dir, '-U', store.pg.user, '-d', 'scores', '-q', '-v',
                                 'ON_ERROR_STOP=1'], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        psql.stdin.write(f"BEGIN; INSERT INTO games (game, player, mode, score, listed_at) VALUES "
                         f"('{uuid.uuid4()}', '{late_player}', 1, 77, {int(time.time() * 1000)});\n")
        psql.stdin.flush()
        time.sleep(0.5)
        later = ''.join(json.dumps({'game': str(uuid.uuid4()), 'player': str(uuid.uuid4()), 'mode': 1, 'score': 1,
                                    'at': '2026-12-24T20:13:19Z'}) + '\n' for _ in range(1100))
        check(admin('import', stdin=later)[0] == 0, 'the later listings')
        check(within(3, lambda: one.request('GET', '/api/v1/boards/1')[1]['total'] >= 1100), 'the later ones show')
        psql.stdin.write('COMMIT;\n')
        psql.stdin.close()
        psql.wait(10)
        lags = [within(2, lambda s=s: shown(s, 1, late_player)) for s in (one, two)]
        check(all(lag is not None for lag in lags), f'the late commit shows on both copies within 2 s: {lags}')

        # -- Frozen: every process of the server stopped.
        with open(os.path.join(store.pg.data, 'postmaster.pid')) as f:
            main = int(f.readline())
        cluster = [main] + [int(p) for p in open(f'/proc/{main}/task/{main}/children').read().split()]
        for pid in cluster:
            os.kill(pid, signal.SIGSTOP)
        try:
            frozen = game(str(uuid.uuid4()), 2, 9, standin_record('game 2 9'))
            t0 = time.monotonic()
            status, body, h = one.request('POST', '/api/v1/games', frozen, timeout=30)
            took = time.monotonic() - t0
            print(f'frozen PostgreSQL: {status} after {took:.1f} s')
            check(status == 503 and 'Retry-After' in h and took < 8, f'frozen: {status} {body} after {took:.1f} s')
            t0 = time.monotonic()
            statuses = [s.request('POST', '/api/v1/games', game(str(uuid.uuid4()), 2, 9, standin_record('game 2 9')),
                                  timeout=30)[0] for s in (one, two)]
            check(statuses == [503, 503] and time.monotonic() - t0 < 16, f'again: {statuses}')
            check(one.request('GET', '/api/v1/boards/2')[0] == 200, 'the boards still read')
            # Read as the game reads them, with the player's id, and with
            # entries not kept from before (a top asked for the first time):
            # from memory at once, while the copy's own refresh waits on the
            # server.
            slow = []
            for top in range(11, 19):
                t0 = time.monotonic()
                status = one.request('GET', f'/api/v1/boards/2?top={top}&player={ann}', timeout=30)[0]
                slow += [(status, round(time.monotonic() - t0, 2))] if status != 200 or time.monotonic() - t0 > 1 else []
                time.sleep(0.2)
            check(not slow, f'board reads answered from memory while the server is frozen: {slow}')
        finally:
            for pid in cluster:
                os.kill(pid, signal.SIGCONT)
        status, body, _ = one.request('POST', '/api/v1/games', frozen)
        check(status in (200, 201), f'back: the game sent again is listed: {status} {body}')
        count = subprocess.run(['psql', '-h', store.pg.dir, '-U', store.pg.user, '-d', 'scores', '-tA', '-c',
                                f"SELECT count(*) FROM games WHERE game = '{frozen['game']}'"],
                               capture_output=True, text=True).stdout.strip()
        check(count == '1', f'listed once, whole: {count}')
    one.stop()
    two.stop()
    # Kept: a copy started afresh gives the same names.
    three = Service(a.service, url)
    names = (you(three, first), you(three, second))
    check(names == (name_of(first), name_of(second, 1)), f'after a restart: {names}')
    three.stop()
finally:
    store.close()
t.done()
