#!/usr/bin/env python3
"""Games as the real game sends them, through the real service on one store:
each finished game goes with its own recording, which begins where the game
begins; games after hours on a menu, and games of hours, are listed; the
random position in a recording is bounded and followed; a recorded play is
listed once; the listed bests keep their recordings; and when the service
can't replay, it says 503 and the game keeps its game until it can."""
import json
import os
import shutil
import sqlite3
import subprocess
import tempfile
import threading
import time
import uuid

from service import Checks, Service, Store, arguments, game

HERE = os.path.dirname(os.path.abspath(__file__))
PLAYER = os.path.join(HERE, '..', 'support', 'classic_player.py')

a = arguments(__doc__)
t = Checks()
check = t.check
store = Store(a.store)
tmp = tempfile.mkdtemp(prefix='scores-games-')
ENV = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy')
ENV.pop('HUEMUNCH_SCORES_URL', None)

# The screen's buttons at the default 960x640: the main menu's Play, the
# mode picker's Classic, the instructions' Continue, the score panel's Main
# menu.
TO_CLASSIC = 'tap 533 240\nwait 1\ntap 533 400\nwait 1\ntap 480 427\nwait 0.5\n'
TO_MENU = 'tap 533 490\nwait 2\n'


def play(script, store_file=':memory:', url=None, extra=()):
    """Runs the game headless on SCRIPT; its last snapshot and its result."""
    path = os.path.join(tmp, 'script.txt')
    with open(path, 'w') as f:
        f.write(script + 'snapshot\n')
    snaps, result = os.path.join(tmp, 'snap.jsonl'), os.path.join(tmp, 'result.json')
    cmd = [a.game, '--headless', '--script', path, '--store', store_file, '--snapshots', snaps, '--result', result,
           *extra]
    if a.resources:
        cmd += ['--resources', a.resources]
    if url:
        cmd += ['--scores', url]
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=ENV, timeout=300)
    check(r.returncode == 0, f'the game ran: {r.returncode} {r.stderr[-300:]}')
    with open(snaps) as f:
        last = [json.loads(line) for line in f if line.startswith('{')][-1]
    with open(result) as f:
        return last, json.load(f)


def outbox(store_file):
    db = sqlite3.connect(store_file)
    try:
        return [json.loads(body) for (body,) in db.execute('SELECT body FROM outbox ORDER BY seq')]
    finally:
        db.close()


def kept(game_id):
    """The service's kept recording of a game, as stored."""
    if a.store == 'postgresql':
        out = subprocess.run(['psql', '-h', store.pg.dir, '-U', store.pg.user, '-d', 'games', '-tA', '-c',
                              f"SELECT record FROM kept_records WHERE game = '{game_id}'"],
                             check=True, capture_output=True, text=True).stdout.strip()
        return out or None
    db = sqlite3.connect(store.url('games')[len('sqlite:'):])
    try:
        row = db.execute('SELECT record FROM kept_records WHERE game = ?', (game_id,)).fetchone()
        return row[0] if row else None
    finally:
        db.close()


def replayed(record):
    """What the game makes of a recording on its own."""
    return play(record)[1]['lastGame']


try:
    s = Service(a.service, store.url('games'), game=a.game,
                extra=['--resources', a.resources, '--games-per-minute', '1000'])
    rules = s.request('GET', '/api/v1/health')[1]['rules']

    # A run of three games from the menus, after 2 h 5 min on the main menu,
    # while the service can't be reached: each waits in the outbox with its
    # own recording, the third's about the size of the first's.
    # The first game begins with a finger still held from the screen before
    # it, lifted on the play field: that finger is not the game's input.
    held = TO_CLASSIC.replace('tap 480 427', 'down 1 100 300\nframes 3\ntap 480 427') + \
        'wait 2\nmove 1 110 300\nwait 1\nup 1 110 300\n'
    run = 'wait 7500\n' + ''.join((held if i == 0 else TO_CLASSIC) +
                                  f'tap 200 300\nwait {1 + i}\ntap 700 300\nwait 40\n' + TO_MENU for i in range(3))
    ann = os.path.join(tmp, 'ann.sqlite3')
    snap, _ = play(run, ann, url='http://127.0.0.1:9')
    games = outbox(ann)
    check(len(games) == 3 and snap['scores']['queued'] == 3, f'three games queued: {snap["scores"]}')
    sizes = [len(g['record']) for g in games]
    check(len(games) == 3 and sizes[2] < sizes[0] * 1.5, f'the recordings stay one game long: {sizes}')
    for g in games:
        alone = replayed(g['record'])
        check(alone and alone['mode'] == 2 and alone['score'] == g['score'],
              f'a recording replays alone to its game: {alone} for {g["score"]}')
        check(g['record'].count('\nscene ClassicPlay\n') == 1 and 'wait 7500' not in g['record'],
              f'a recording starts at its play field: {g["record"][:300]}')
    # Sent: all three listed.
    snap, _ = play('wait-sent 60\n', ann, url=f'http://{s.host}:{s.port}')
    check(snap['scores']['queued'] == 0 and snap['scores']['listed'] == 3 and snap['scores']['refused'] == 0,
          f'listed: {snap["scores"]}')

    # Six hours of one Classic game, played by a script that reads the
    # candies: a record, listed; its replay's processor time grows with it.
    script = subprocess.run(['python3', PLAYER, '21600'], capture_output=True, text=True, check=True).stdout
    bob = os.path.join(tmp, 'bob.sqlite3')
    started = time.monotonic()
    snap, result = play(script + 'wait-sent 120\n', bob, url=f'http://{s.host}:{s.port}', extra=['--scene', 'ClassicPlay'])
    long_game = result['lastGame']
    check(long_game['score'] > 21000 and snap['scores']['listed'] == 1,
          f'a 6-hour Classic game listed: {long_game} {snap["scores"]} in {time.monotonic() - started:.1f} s')

    # The random position: a game begun at 1000 draws (a header may say so)
    # is listed; its recording with the position past a day of play is
    # refused, and with another position it plays other candies.
    cy = str(uuid.uuid4())
    script = subprocess.run(['python3', PLAYER, '40', '--draws', '1000'], capture_output=True, text=True,
                            check=True).stdout
    cyfile = os.path.join(tmp, 'cy.sqlite3')
    snap, result = play(f'draws 1000\nscene ClassicPlay\nmode 2\n{script}', cyfile, url='http://127.0.0.1:9')
    record = outbox(cyfile)[0]['record']
    score = result['lastGame']['score']
    check(score > 39 and '\ndraws 1000\n' in record, f'a game begun at 1000 draws: {score} {record[:300]}')
    first = game(cy, 2, score, record, rules)
    status, body, _ = s.request('POST', '/api/v1/games', first)
    check(status == 201, f'listed at 1000 draws: {status} {body}')
    for draws, code, reason in [(250001, 422, 'random-position'), (0, 422, 'score-differs'),
                                (250000, 422, 'score-differs')]:
        edited = record.replace('\ndraws 1000\n', f'\ndraws {draws}\n')
        status, body, _ = s.request('POST', '/api/v1/games', game(cy, 2, score, edited, rules))
        check(status == code and body.get('reason') == reason, f'draws {draws}: {status} {body}')

    # 5,000 sound toggles in a game: refused before any replay (input denser
    # than a finger's), at once; a replay's store is in memory anyway, so
    # even spread out they would write nothing to a disk.
    toggles = record.replace('\nframes ', '\n' + 'sound off\nsound on\n' * 5000 + 'frames ', 1)
    started = time.monotonic()
    status, body, _ = s.request('POST', '/api/v1/games', game(cy, 2, score, toggles, rules))
    check(status == 422 and body.get('reason') == 'too-fast' and time.monotonic() - started < 2,
          f'5,000 sound toggles: {status} {body} in {time.monotonic() - started:.2f} s')

    # A recorded play is listed once: with 20 finger changes and more it is
    # one person's, and the same recording under another player id or game
    # id is a copy (409, naming the listing it copies); with fewer, two
    # players may well have made it, and both are listed.
    status, body, _ = s.request('POST', '/api/v1/games', game(str(uuid.uuid4()), 2, score, record, rules))
    check(status == 409 and body.get('reason') == 'copy' and body.get('copies', {}).get('score') == score,
          f'a copy under another player: {status} {body}')
    status, body, _ = s.request('POST', '/api/v1/games', game(cy, 2, score, '# sent again\n' + record, rules))
    check(status == 409 and body.get('reason') == 'copy', f'a copy under another game id: {status} {body}')
    # The same new play sent at once under twelve players: one is listed, the
    # rest are its copies, however their replays and commits interleave.
    script = subprocess.run(['python3', PLAYER, '30', '--draws', '3000'], capture_output=True, text=True,
                            check=True).stdout
    eve = os.path.join(tmp, 'eve.sqlite3')
    snap, result = play(f'draws 3000\nscene ClassicPlay\nmode 2\n{script}', eve, url='http://127.0.0.1:9')
    at_once, statuses = outbox(eve)[0]['record'], []
    ready = threading.Barrier(12)

    def send_copy():
        g = game(str(uuid.uuid4()), 2, result['lastGame']['score'], at_once, rules)
        ready.wait()
        statuses.append(s.request('POST', '/api/v1/games', g)[0])
    senders = [threading.Thread(target=send_copy) for _ in range(12)]
    for sender in senders:
        sender.start()
    for sender in senders:
        sender.join()
    check(sorted(statuses) == [201] + [409] * 11, f'one play sent by twelve players at once: {sorted(statuses)}')
    head = f'rules {rules}\nframe 960x640\nscene ClassicPlay\nmode 2\n'
    for taps, held, listed in [(9, True, 201), (10, False, 409)]:
        few = head + ''.join(f'tap {100 + 20 * i} 300\nframes 12\n' for i in range(taps))
        few += ('down 1 100 300\n' if held else '') + 'wait 60\n'
        alone = replayed(few)
        statuses = [s.request('POST', '/api/v1/games', game(str(uuid.uuid4()), 2, alone['score'], few, rules))[0]
                    for _ in range(2)]
        changes = 2 * taps + held
        check(statuses == [201, listed], f'{changes} finger changes sent by two players: {statuses}')

    # The listed bests keep their recordings, compressed, to be watched again.
    kept_record = kept(first['game'])
    check(kept_record and kept_record.startswith('deflate:') and len(kept_record) < len(record),
          f'the best game kept compressed: {len(kept_record or "")} of {len(record)}')
    s.stop()

    # The service can't make its replays' folder: 503 with Retry-After, health
    # says why, and the game keeps its game; once the folder is back, it goes.
    replays = os.path.join(tmp, 'replays')
    os.mkdir(replays)
    s = Service(a.service, store.url('folder'), game=a.game, extra=['--resources', a.resources],
                env=dict(ENV, TMPDIR=replays))
    os.rename(replays, replays + '.gone')
    dee = os.path.join(tmp, 'dee.sqlite3')
    snap, _ = play(TO_CLASSIC + 'tap 200 300\nwait 40\nwait-sent 20\n', dee, url=f'http://{s.host}:{s.port}')
    check(snap['scores']['queued'] == 1 and snap['scores']['refused'] == 0, f'kept on a 503: {snap["scores"]}')
    status, body, headers = s.request('POST', '/api/v1/games', game(str(uuid.uuid4()), 2, 1, outbox(dee)[0]['record'],
                                                                    rules))
    check(status == 503 and body.get('reason') == 'no-replay-folder' and headers.get('Retry-After'),
          f'no replay folder: {status} {body} {headers}')
    status, body, _ = s.request('GET', '/api/v1/health')
    check(status == 200 and body['ok'] is False and 'folder' in body.get('why', ''), f'health: {body}')
    os.rename(replays + '.gone', replays)
    check(s.request('GET', '/api/v1/health')[1]['ok'] is True, 'health once the folder is back')
    snap, _ = play('wait-sent 20\n', dee, url=f'http://{s.host}:{s.port}')
    check(snap['scores']['queued'] == 0 and snap['scores']['listed'] == 1, f'sent once it could: {snap["scores"]}')
    s.stop()
finally:
    shutil.rmtree(tmp, ignore_errors=True)
    store.close()
t.done()
