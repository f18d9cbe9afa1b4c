#!/usr/bin/env python3
"""The operator's commands (huemunch-scores admin ...) on one store, beside a
running service: a board exported and imported into a fresh database (and
into the other kind of store), games listed already skipped, bad lines and
bad command lines refused in one line."""
import json
import subprocess
import uuid

from service import Checks, Service, Store, arguments, game, standin_record

a = arguments(__doc__)
t = Checks()
check = t.check
store = Store(a.store)
# The other kind of store, for the move between them.
other = Store('sqlite')


def admin(*args, db, stdin=''):
    r = subprocess.run([a.service, 'admin', *args, '--db', db], input=stdin, capture_output=True, text=True,
                       timeout=60)
    return r.returncode, r.stdout, r.stderr


try:
    url = store.url()
    s = Service(a.service, url, extra=['--games-per-minute', '1000'])
    ann, bob = str(uuid.uuid4()), str(uuid.uuid4())
    sent = [game(ann, 2, 42, standin_record('game 2 42')), game(bob, 2, 50, standin_record('game 2 50')),
            game(ann, 1, 900, standin_record('game 1 900 1')), game(bob, 3, 7, standin_record('game 3 7'))]
    for g in sent:
        check(s.request('POST', '/api/v1/games', g)[0] == 201, f'listed {g["game"]}')
    boards = {m: s.request('GET', f'/api/v1/boards/{m}')[1] for m in (1, 2, 3)}

    # Exported while the service runs: one line a game, in the order listed.
    code, out, err = admin('export', db=url)
    lines = [json.loads(line) for line in out.splitlines()]
    check(code == 0 and [line['game'] for line in lines] == [g['game'] for g in sent], f'export: {code} {out} {err}')
    first = lines[0]
    # A game that was its player's best comes with the recording the service
    # kept of it, as it was sent; a game that never was (ann's Quick Run is
    # her first, so it was) comes without.
    check(set(first) == {'game', 'player', 'mode', 'score', 'at', 'record'} and first['player'] == ann and
          first['mode'] == 2 and first['score'] == 42 and first['at'] == boards[2]['entries'][1]['at'] and
          first['record'] == sent[0]['record'], f'an exported line: {first}')

    # Into a fresh database of the other store, and a service on it shows the same boards.
    kept = dict(lines[0], game=str(uuid.uuid4()), record='rules feedc0ffee42\nframe 960x640\nframes 60\n')
    moved = out + json.dumps(kept) + '\n'
    parsed = lines + [kept]
    target = other.url('moved')
    code, _, err = admin('import', db=target, stdin=moved)
    check(code == 0 and '5 games imported, 0 listed already' in err, f'import: {code} {err}')
    code, _, err = admin('import', db=target, stdin=moved)
    check(code == 0 and '0 games imported, 5 listed already' in err, f'imported again: {code} {err}')
    code, back, _ = admin('export', db=target)
    check(code == 0 and [json.loads(line) for line in back.splitlines()] == parsed,
          f'exported again the same, the kept recording with it: {back}')
    # And back, into a fresh database of the first store.
    returned = store.url('returned')
    code, _, err = admin('import', db=returned, stdin=back)
    code, again, _ = admin('export', db=returned)
    check(code == 0 and again == back, f'moved back: {again}')
    r = Service(a.service, returned)
    for mode in (1, 2, 3):
        status, board = r.request('GET', f'/api/v1/boards/{mode}')[:2]
        check(status == 200 and board == boards[mode], f'board {mode} moved back: {board} vs {boards[mode]}')
    r.stop()
    m = Service(a.service, target)
    for mode in (1, 2, 3):
        status, board = m.request('GET', f'/api/v1/boards/{mode}')[:2]
        check(status == 200 and board == boards[mode], f'board {mode} moved: {board} vs {boards[mode]}')
    m.stop()

    # Into the running service's own database: the new games show on its boards.
    cy = str(uuid.uuid4())
    code, _, err = admin('import', db=url, stdin=json.dumps(dict(first, game=str(uuid.uuid4()), player=cy,
                                                                    score=99)) + '\n')
    check(code == 0 and '1 games imported' in err, f'import beside the service: {code} {err}')
    import time
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and s.request('GET', '/api/v1/boards/2')[1]['entries'][0]['score'] != 99:
        time.sleep(0.1)
    check(s.request('GET', '/api/v1/boards/2')[1]['entries'][0]['score'] == 99, 'the imported game shows')

    # Refused: a bad line stops the import there, every line before it kept.
    fresh = other.url('fresh')
    bad_lines = [('{"game": 1}', 'game must be a UUID'), ('[1]', 'not a JSON object'), ('{"game"', 'JSON'),
                 (json.dumps(dict(first, mode=4)), 'mode must be'), (json.dumps(dict(first, score=-1)), 'score must'),
                 (json.dumps(dict(first, at='yesterday')), 'at must be'),
                 (json.dumps(dict(first, record=5)), 'record must be')]
    for line, reason in bad_lines:
        code, _, err = admin('import', db=fresh, stdin=out.splitlines()[1] + '\n' + line + '\n')
        check(code == 1 and err.count('\n') == 1 and 'line 2: ' in err and reason in err and
              '1 games imported' in err or '0 games imported, 1 listed already' in err, f'{line}: {code} {err}')
    for args, reason in [((), 'wants a command'), (('nothing',), 'unknown admin command'),
                         (('export', 'x'), 'export wants no arguments')]:
        code, _, err = admin(*args, db=fresh)
        check(code == 2 and err.count('\n') == 1 and reason in err, f'admin {args}: {code} {err}')
    code, _, err = admin('export', db='mysql://x')
    check(code == 1 and err.count('\n') == 1, f'a bad --db: {code} {err}')
    s.stop()
finally:
    store.close()
    other.close()
t.done()
