#!/usr/bin/env python3
"""Two copies of the service behind Debian's nginx, on one PostgreSQL, with
the proxy settings of the deployment example (docs/deploy/): one copy is
killed with SIGKILL while games and reads go on; every game that got a 201
is listed, and reads still answer through the other copy."""
import concurrent.futures
import http.client
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import uuid

from service import Checks, Service, Store, arguments, game, standin_record

a = arguments(__doc__)
t = Checks()
check = t.check
NGINX = '/usr/sbin/nginx'
if not os.path.exists(NGINX):
    sys.exit('no nginx: install Debian\'s nginx (tools/packages-test.txt)')
HERE = os.path.dirname(os.path.abspath(__file__))
SNIPPET = os.path.join(HERE, '..', '..', 'docs', 'deploy', 'huemunch-scores-proxy.conf')


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


store = Store('postgresql')
folder = tempfile.mkdtemp(prefix='scores-nginx-')
nginx = None
try:
    url = store.url()
    extra = ['--proxy', '127.0.0.1', '--games-per-minute', '100000', '--reads-per-minute', '1000000']
    copies = [Service(a.service, url, extra=extra) for _ in range(2)]
    port = free_port()
    os.chmod(folder, 0o777)  # nginx's workers run as nobody when it is started as root
    with open(os.path.join(folder, 'nginx.conf'), 'w') as f:
        f.write(f"""daemon off;
pid {folder}/nginx.pid;
error_log {folder}/error.log warn;
worker_processes 1;
events {{ worker_connections 512; }}
http {{
    access_log off;
    client_body_temp_path {folder}/body;
    proxy_temp_path {folder}/proxy;
    fastcgi_temp_path {folder}/fastcgi;
    uwsgi_temp_path {folder}/uwsgi;
    scgi_temp_path {folder}/scgi;
    upstream huemunch_scores {{
        server 127.0.0.1:{copies[0].port} max_fails=1 fail_timeout=5s;
        server 127.0.0.1:{copies[1].port} max_fails=1 fail_timeout=5s;
        keepalive 16;
    }}
    server {{
        listen 127.0.0.1:{port};
        location / {{
            include {os.path.abspath(SNIPPET)};
            proxy_pass http://huemunch_scores;
        }}
    }}
}}
""")
    nginx = subprocess.Popen([NGINX, '-p', folder, '-c', os.path.join(folder, 'nginx.conf'), '-e',
                              os.path.join(folder, 'error.log')], stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            socket.create_connection(('127.0.0.1', port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)

    def request(method, path, body=None):
        conn = http.client.HTTPConnection('127.0.0.1', port, timeout=30)
        headers = {'Content-Type': 'application/json'} if body else {}
        conn.request(method, path, body=json.dumps(body) if body else None, headers=headers)
        r = conn.getresponse()
        data = r.read()
        conn.close()
        return r.status, json.loads(data) if data else None

    status, body = request('GET', '/api/v1/health')
    check(status == 200 and body['db'] == 'postgresql', f'health through nginx: {status} {body}')

    listed, statuses, reads, stop = [], [], [], threading.Event()
    lock = threading.Lock()

    def sender():
        while not stop.is_set():
            g = game(str(uuid.uuid4()), 2, 5, standin_record('game 2 5'))
            try:
                status, _ = request('POST', '/api/v1/games', g)
            except OSError:
                status = None
            with lock:
                statuses.append(status)
                if status in (200, 201):
                    listed.append(g['game'])

    def reader():
        while not stop.is_set():
            try:
                status, _ = request('GET', '/api/v1/boards/2')
            except OSError:
                status = None
            with lock:
                reads.append((time.monotonic(), status))
            time.sleep(0.01)

    threads = [threading.Thread(target=sender) for _ in range(4)] + [threading.Thread(target=reader) for _ in range(2)]
    for th in threads:
        th.start()
    time.sleep(1.5)
    killed_at = time.monotonic()
    copies[0].stop(kill=True)
    time.sleep(2)
    stop.set()
    for th in threads:
        th.join()

    after = [s for at, s in reads if at > killed_at]
    print(f'{len(listed)} games listed ({statuses.count(201)} 201s), {len(reads)} reads, '
          f'{len(after)} after the kill; answers {sorted(set(statuses), key=str)}')
    check(len(listed) >= 10 and statuses.count(201) >= 10, f'games went through: {len(listed)}')
    check(after and all(s == 200 for s in after), f'reads after the kill: {sorted(set(after), key=str)}')
    check(all(s in (200, 201, 503) for s in statuses), f'every game answered: {sorted(set(statuses), key=str)}')
    # Every game that got a 201 (or a 200 for one sent again) is listed.
    out = subprocess.run([a.service, 'admin', 'export', '--db', url], capture_output=True, text=True, check=True)
    exported = {json.loads(line)['game'] for line in out.stdout.splitlines()}
    missing = [g for g in listed if g not in exported]
    check(not missing, f'{len(missing)} games answered 201 are not listed')
    status, board = request('GET', '/api/v1/boards/2')
    check(status == 200 and board['total'] >= len(set(listed)), f'the board through the other copy: {board["total"]}')
    copies[1].stop()
finally:
    if nginx:
        nginx.terminate()
        nginx.wait(10)
    shutil.rmtree(folder, ignore_errors=True)
    store.close()
t.done()
