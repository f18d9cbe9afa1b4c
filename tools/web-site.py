#!/usr/bin/env python3
"""Finishes the web site in the build folder: the page, the manifest, the
icons (from the game's SVG icon) and the service worker, all stamped with a
build id made from the content of the site's files, so that browsers and the
service worker tell one build from the next."""
import argparse
import hashlib
import json
import pathlib
import shutil
import subprocess

ap = argparse.ArgumentParser()
ap.add_argument('--page', required=True, help='folder with index.html, page.js, sw.js, manifest')
ap.add_argument('--icon', required=True, help='the SVG icon')
ap.add_argument('--rsvg', required=True, help='rsvg-convert')
ap.add_argument('--site', required=True, help='the site folder (holds huemunch.js and the data packages)')
a = ap.parse_args()
page, site = pathlib.Path(a.page), pathlib.Path(a.site)

# The linker's symbol map is for measuring, not for serving.
symbols = site / 'huemunch.js.symbols'
if symbols.exists():
    symbols.replace(site.parent / 'huemunch.symbols')

for size in (32, 192, 512):
    subprocess.run([a.rsvg, '-w', str(size), '-h', str(size), '-o', str(site / f'icon-{size}.png'), a.icon],
                   check=True)
for name in ('page.js', 'manifest.webmanifest'):
    shutil.copyfile(page / name, site / name)

# Everything but the two files stamped below, in a fixed order.
stamped = {'index.html', 'sw.js'}
files = sorted(p.name for p in site.iterdir() if p.is_file() and p.name not in stamped)
digest = hashlib.sha256()
for name in files:
    digest.update(name.encode() + b'\0' + (site / name).read_bytes())
for name in stamped:
    digest.update((page / name).read_bytes())
build = digest.hexdigest()[:12]

# What every visit needs; the data package of the visit's folder is added by
# the page itself (only one of them is ever loaded).
versioned = ['game-facts.js', 'page.js', 'huemunch.js', 'huemunch.wasm']
core = ['./', 'index.html', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png']
core += [f'{name}?v={build}' for name in versioned]

(site / 'index.html').write_text((page / 'index.html').read_text().replace('@BUILD@', build))
(site / 'sw.js').write_text((page / 'sw.js').read_text().replace('@BUILD@', build)
                            .replace('@CORE@', json.dumps(core)))
(site / 'build-id.txt').write_text(build + '\n')
