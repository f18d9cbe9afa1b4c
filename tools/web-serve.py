#!/usr/bin/env python3
"""Serves the web build's site (build/web/site) over HTTP, with the MIME types
of tools/mime-types.txt (browsers insist on them for WebAssembly and web app
manifests), and the build's precompressed copies (FILE.br, FILE.gz) to a
browser that takes them.

  web-serve.py [--bind ADDR] [--port N] [SITE]

By default only this machine can connect (127.0.0.1). --bind 0.0.0.0 lets a
phone on the same network open the game at http://<this machine's address>:N/.
"""
import argparse
import functools
import http.server
import pathlib
import socket
import subprocess
import sys

top = pathlib.Path(__file__).resolve().parent.parent
ap = argparse.ArgumentParser(description='Serve the web build.')
ap.add_argument('--bind', default='127.0.0.1', help='address to listen on (default 127.0.0.1)')
ap.add_argument('--port', type=int, default=8000, help='port (default 8000; 0 picks a free one)')
ap.add_argument('site', nargs='?', default=str(top / 'build' / 'web' / 'site'))
a = ap.parse_args()
site = pathlib.Path(a.site)
if not (site / 'index.html').is_file():
    sys.exit(f'web-serve: no site at {site} (build the web preset first)')


def mime_types(path):
    """The extension -> type table that every server of the game sends by."""
    table = {}
    for line in path.read_text().splitlines():
        line = line.strip()
        if line and not line.startswith('#'):
            ext, kind = line.split(None, 1)
            table['.' + ext] = kind
    return table


class Handler(http.server.SimpleHTTPRequestHandler):
    types = mime_types(top / 'tools' / 'mime-types.txt')

    def guess_type(self, path):
        return self.types.get(pathlib.PurePath(path).suffix.lower(), 'application/octet-stream')

    # Best first; what the browser's Accept-Encoding names is sent.
    encodings = (('br', '.br'), ('gzip', '.gz'))

    def send_head(self):
        path = pathlib.Path(self.translate_path(self.path))
        if path.is_dir() and self.path.split('?')[0].endswith('/'):
            path = path / 'index.html'
        accepted = {e.split(';')[0].strip() for e in self.headers.get('Accept-Encoding', '').split(',')}
        for encoding, suffix in self.encodings:
            packed = path.with_name(path.name + suffix)
            if encoding in accepted and path.is_file() and packed.is_file():
                f = open(packed, 'rb')
                self.send_response(200)
                self.send_header('Content-Type', self.guess_type(str(path)))
                self.send_header('Content-Encoding', encoding)
                self.send_header('Content-Length', str(packed.stat().st_size))
                self.send_header('Vary', 'Accept-Encoding')
                self.end_headers()
                return f
        return super().send_head()

    def end_headers(self):
        # The page and the service worker must be looked at again on every
        # visit; the other files carry the build in their URLs.
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, format, *args):
        pass


def addresses():
    """This machine's addresses that a phone on the same network might reach."""
    found = set()
    try:
        for info in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET):
            found.add(info[4][0])
    except OSError:
        pass
    try:  # the addresses of every interface, where the host name doesn't say
        found.update(subprocess.run(['hostname', '-I'], capture_output=True, text=True, timeout=5).stdout.split())
    except (OSError, subprocess.SubprocessError):
        pass
    found = {a for a in found if ':' not in a}
    return sorted(a for a in found if not a.startswith('127.'))


server = http.server.ThreadingHTTPServer((a.bind, a.port), functools.partial(Handler, directory=str(site)))
port = server.server_address[1]
if a.bind in ('0.0.0.0', ''):
    print(f'Hue Munch: http://127.0.0.1:{port}/', flush=True)
    for address in addresses():
        print(f'           http://{address}:{port}/  (from a phone on the same network)', flush=True)
else:
    print(f'Hue Munch: http://{a.bind}:{port}/', flush=True)
print('Ctrl-C stops the server.', flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
