#!/usr/bin/env python3
"""The boards of a day, a week and all time on one store, with a clock the
test moves past a day's and a week's start; a database of the first schema
brought up to date with its games untouched; the players' bests agreeing with
a recount from the games after a SIGKILL mid-listing; and listings committed
together: after a SIGKILL, every game that got a 201 is listed, and nothing
that was never sent."""
import concurrent.futures
import datetime
import os
import random
import sqlite3
import subprocess
import tempfile
import threading
import time
import uuid

from service import Checks, Service, Store, arguments, game, standin_record

a = arguments(__doc__)
t = Checks()
check = t.check
store = Store(a.store)
rng = random.Random(27)
clock_dir = tempfile.mkdtemp(prefix='scores-clock-')
clock_file = os.path.join(clock_dir, 'now')
env = dict(os.environ, HUEMUNCH_SCORES_CLOCK=clock_file)
FAST = ['--games-per-minute', '100000', '--reads-per-minute', '1000000']


def utc(*when):
    return int(datetime.datetime(*when, tzinfo=datetime.timezone.utc).timestamp() * 1000)


def set_clock(millis):
    with open(clock_file + '.new', 'w') as f:
        f.write(str(millis))
    os.replace(clock_file + '.new', clock_file)


def sql(url, query):
    """Rows of a query, as tuples of text."""
    if store.kind == 'sqlite':
        db = sqlite3.connect(url[len('sqlite:'):])
        rows = [tuple(str(v) for v in row) for row in db.execute(query)]
        db.commit()
        db.close()
        return rows
    name = url.split('///')[1].split('?')[0]
    out = subprocess.run(['psql', '-h', store.pg.dir, '-U', store.pg.user, '-d', name, '-tA', '-F', '\t', '-c', query],
                         check=True, capture_output=True, text=True).stdout
    return [tuple(line.split('\t')) for line in out.splitlines() if line]


def recount(url):
    """Each player's best per mode in all time, each day and each week, worked
    out here from every listed game (an operator's removals left out):
    (kind, starts, mode, player, seq, score)."""
    best = {}
    listed = ('SELECT seq, player, mode, score, listed_at FROM games WHERE removed_at IS NULL '
              'AND player NOT IN (SELECT player FROM removed_players)')
    for seq, player, mode, score, at in sql(url, listed):
        seq, score, at = int(seq), int(score), int(at)
        day = at - at % 86400000
        monday = day - datetime.datetime.fromtimestamp(at / 1000, datetime.timezone.utc).weekday() * 86400000
        for key in [(0, 0), (1, day), (2, monday)]:
            key = key + (int(mode), player)
            if key not in best or (-score, seq) < (-best[key][1], best[key][0]):
                best[key] = (seq, score)
    return {k + v for k, v in best.items()}


def kept(url):
    return {(int(k), int(st), int(m), p, int(seq), int(sc)) for k, st, m, p, seq, sc in
            sql(url, 'SELECT kind, starts, mode, player, seq, score FROM bests')}


def board(s, mode, period=None, player=None):
    query = '&'.join(x for x in [f'period={period}' if period else '', f'player={player}' if player else '', 'top=100'] if x)
    status, body, _ = s.request('GET', f'/api/v1/boards/{mode}?{query}')
    check(status == 200, f'board {mode} {period}: {status} {body}')
    return body


def send(s, player, mode, score):
    status, body, _ = s.request('POST', '/api/v1/games', game(player, mode, score, standin_record(f'game {mode} {score}')))
    check(status == 201, f'listed {score}: {status} {body}')
    return body


try:
    # -- Periods. Saturday 9 January 2027 is in the week from Monday the 4th.
    url = store.url('periods')
    saturday, sunday_night, monday = utc(2027, 1, 9, 12), utc(2027, 1, 10, 23), utc(2027, 1, 11, 0, 0, 30)
    set_clock(saturday)
    s = Service(a.service, url, extra=FAST, env=env)
    ann, bob, cy = (str(uuid.uuid4()) for _ in range(3))
    send(s, ann, 2, 50)
    send(s, ann, 3, 7)
    set_clock(sunday_night)
    send(s, bob, 2, 20)
    send(s, ann, 2, 30)  # worse than Saturday's: her day's best all the same

    def scores(body):
        return [(e['rank'], e['score']) for e in body['entries']]

    def look(at_what):
        day, week, every = board(s, 2, 'day', ann), board(s, 2, 'week'), board(s, 2, 'all')
        return {'day': (day['total'], scores(day), day['you'] and day['you']['rank']),
                'week': (week['total'], scores(week)), 'all': (every['total'], scores(every)), 'at': at_what}

    def named(body):
        return [(e['rank'], e['name'], e['score'], e['at']) for e in body['entries']]

    seen = look('Sunday night')
    check(seen['day'] == (2, [(1, 30), (2, 20)], 1) and seen['week'] == (2, [(1, 50), (2, 20)]) and
          seen['all'] == (2, [(1, 50), (2, 20)]), f'Sunday night: {seen}')
    check(board(s, 2) == board(s, 2, 'all'), 'all time is the default')
    check(board(s, 3, 'day')['total'] == 0 and board(s, 3, 'week')['total'] == 1,
          "Saturday's Casual game: this week's, not today's")
    status, body, _ = s.request('GET', '/api/v1/boards/2?period=month')
    check(status == 400 and body.get('error') == 'period must be day, week or all', f'another period: {status} {body}')

    set_clock(monday)  # a new day and a new week
    seen = look('Monday')
    check(seen['day'] == (0, [], None) and seen['week'] == (0, []) and seen['all'] == (2, [(1, 50), (2, 20)]),
          f'Monday, before a game: {seen}')
    body = send(s, cy, 2, 5)
    check(body['rank'] == 3, f'the rank of a listing is its all-time rank: {body}')
    after_monday = look('Monday, after a game')
    check(after_monday['day'] == (1, [(1, 5)], None) and after_monday['week'] == (1, [(1, 5)]),
          f'Monday, after a game: {after_monday}')
    you = board(s, 2, 'week', cy)['you']
    check(you and you['rank'] == 1 and you['score'] == 5, f'you, this week: {you}')
    boards = [named(board(s, mode, period)) for mode in (1, 2, 3) for period in ('day', 'week', 'all')]
    s.stop()
    s = Service(a.service, url, extra=FAST, env=env)
    check(look('Monday, after a game') == after_monday, f'the same after a restart: {look("again")}')
    check([named(board(s, mode, period)) for mode in (1, 2, 3) for period in ('day', 'week', 'all')] == boards,
          'every board the same after a restart, names and times too')
    check(kept(url) == recount(url), 'the bests are a recount of the games')
    s.stop()

    # -- A database of the first schema: brought up to date, its games untouched.
    url = store.url('old')
    make = ('CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL); '
            'INSERT INTO schema_migrations VALUES (1, 0); '
            'CREATE TABLE games (seq {} PRIMARY KEY {}, game TEXT NOT NULL UNIQUE, player TEXT NOT NULL, '
            'mode INTEGER NOT NULL, score BIGINT NOT NULL, listed_at BIGINT NOT NULL)')
    players = [str(uuid.uuid4()) for _ in range(40)]
    rows = [(str(uuid.uuid4()), rng.choice(players), rng.randint(1, 3), rng.randrange(100),
             monday - rng.randrange(20) * 43200000) for _ in range(400)]
    if store.kind == 'sqlite':
        db = sqlite3.connect(url[len('sqlite:'):])
        db.executescript(make.format('INTEGER', 'AUTOINCREMENT'))
        db.executemany('INSERT INTO games (game, player, mode, score, listed_at) VALUES (?, ?, ?, ?, ?)', rows)
        db.commit()
        db.close()
    else:
        sql(url, make.format('BIGSERIAL', ''))
        sql(url, 'INSERT INTO games (game, player, mode, score, listed_at) VALUES ' +
            ','.join(f"('{g}', '{p}', {m}, {sc}, {at})" for g, p, m, sc, at in rows))
    before = sql(url, 'SELECT seq, game, player, mode, score, listed_at FROM games ORDER BY seq')
    s = Service(a.service, url, extra=FAST, env=env)
    check(sql(url, 'SELECT seq, game, player, mode, score, listed_at FROM games ORDER BY seq') == before, 'the games are untouched')
    check(kept(url) == recount(url), 'the bests of an old database are a recount of its games')
    best = {}
    for g, p, m, sc, at in rows:
        if m == 2 and (p not in best or sc > best[p]):
            best[p] = sc
    body = board(s, 2)
    check(body['total'] == len(best) and [e['score'] for e in body['entries']] == sorted(best.values(), reverse=True),
          f'its board: {body["total"]} players')
    s.stop()

    # -- SIGKILL mid-listing, a handful of players each listing many games:
    # every 201 is listed, nothing unsent is, and the bests are a recount.
    url = store.url('kill')
    s = Service(a.service, url, extra=FAST, env=env)
    players = [str(uuid.uuid4()) for _ in range(6)]
    sent, acknowledged, lock, stop = set(), set(), threading.Lock(), threading.Event()

    def sender(n):
        r = random.Random(n)
        while not stop.is_set():
            g = game(r.choice(players), r.randint(1, 3), r.randrange(10000), '')
            g['record'] = standin_record(f'game {g["mode"]} {g["score"]}')
            with lock:
                sent.add(g['game'])
            try:
                if s.request('POST', '/api/v1/games', g, timeout=10)[0] == 201:
                    with lock:
                        acknowledged.add(g['game'])
            except OSError:
                pass

    senders = [threading.Thread(target=sender, args=(n,)) for n in range(12)]
    for th in senders:
        th.start()
    # The clock passes midnight meanwhile: the kill meets a new day's board.
    time.sleep(0.6)
    set_clock(monday + 86400000 - 1)
    time.sleep(0.3)
    set_clock(monday + 86400000)
    time.sleep(0.3 + rng.random() * 0.4)
    s.stop(kill=True)
    stop.set()
    for th in senders:
        th.join()
    listed = {row[0] for row in sql(url, 'SELECT game FROM games')}
    check(len(acknowledged) > 20 and acknowledged <= listed, f'{len(acknowledged & listed)} of {len(acknowledged)} '
          'games that got a 201 are listed')
    check(listed <= sent and len(listed - acknowledged) <= len(senders),
          f'listed and not acknowledged: {len(listed - acknowledged)} (at most one a sender, cut off mid-answer); '
          f'never sent: {len(listed - sent)}')
    check(kept(url) == recount(url), 'after SIGKILL the bests are a recount of the games')

    # An operator's removals, of games and of players, and a player put back:
    # the bests follow, whoever writes the tables.
    top = sql(url, 'SELECT game, player FROM games WHERE mode = 2 ORDER BY score DESC, seq LIMIT 3')
    sql(url, f"UPDATE games SET removed_at = 1 WHERE game = '{top[0][0]}'")
    check(kept(url) == recount(url), 'a removed game leaves the bests')
    sql(url, f"INSERT INTO removed_players (player, removed_at) VALUES ('{top[1][1]}', 1)")
    check(kept(url) == recount(url) and not any(p == top[1][1] for _, _, _, p, _, _ in kept(url)),
          'a removed player leaves the bests')
    sql(url, f"DELETE FROM removed_players WHERE player = '{top[1][1]}'")
    sql(url, f"UPDATE games SET removed_at = NULL WHERE game = '{top[0][0]}'")
    check(kept(url) == recount(url) and any(p == top[1][1] for _, _, _, p, _, _ in kept(url)),
          'put back, they are on the boards again')

    s = Service(a.service, url, extra=FAST, env=env)
    for mode in (1, 2, 3):
        body = board(s, mode, 'all')
        want = sorted(((-int(sc), int(seq)) for k, st, m, p, seq, sc in kept(url) if k == 0 and m == mode))
        check([e['score'] for e in body['entries']] == [-x for x, _ in want], f'the board of mode {mode} after SIGKILL')
    s.stop()

    # Weeks later, the days' and weeks' bests before the last are dropped
    # (a few seconds after a start), all time's kept.
    set_clock(monday + 21 * 86400000)
    s = Service(a.service, url, extra=FAST, env=env)
    all_time = {row for row in recount(url) if row[0] == 0}
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and kept(url) != all_time:
        time.sleep(0.2)
    check(kept(url) == all_time, f'old periods dropped: {len(kept(url))} rows kept, {len(all_time)} of all time')
    s.stop()
finally:
    store.close()
t.done()
