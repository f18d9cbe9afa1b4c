#!/usr/bin/env python3
"""Finishes the web site in the build folder: the page, the manifest, the
icons (from the game's SVG icon) and the service worker, all stamped with a
build id made from the content of the site's files, so that browsers and the
service worker tell one build from the next. Beside every file that
compresses it writes FILE.br (Brotli) and FILE.gz (gzip), for servers that
send a browser the smallest kind it takes; the same bytes on every build of
the same files."""
import argparse
import concurrent.futures
import gzip
import hashlib
import json
import pathlib
import shutil
import subprocess

ap = argparse.ArgumentParser()
ap.add_argument('--page', required=True, help="folder with index.html, the page's scripts and modules, sw.js, manifest")
ap.add_argument('--icon', required=True, help='the SVG icon')
ap.add_argument('--rsvg', required=True, help='rsvg-convert')
ap.add_argument('--site', required=True, help='the site folder (holds huemunch.js and the data packages)')
ap.add_argument('--brotli', required=True, help="Debian's brotli")
ap.add_argument('--first-pictures', required=True,
                help="the pictures each screen draws first, by folder (tools/web-first-pictures.py)")
a = ap.parse_args()
page, site = pathlib.Path(a.page), pathlib.Path(a.site)

# The linker's symbol map is for measuring, not for serving.
symbols = site / 'huemunch.js.symbols'
if symbols.exists():
    symbols.replace(site.parent / 'huemunch.symbols')

# 180 pixels: the icon an iPhone puts on its home screen.
for size in (32, 180, 192, 512):
    subprocess.run([a.rsvg, '-w', str(size), '-h', str(size), '-o', str(site / f'icon-{size}.png'), a.icon],
                   check=True)
# The page's modules: main.mjs and those it imports. They go without their
# lines of comment, which are for whoever reads the source: every one of them
# comes before the first frame, and on a slow line each KB of them counts.
modules = sorted(p.name for p in page.glob('*.mjs'))
for name in ('files.js', 'manifest.webmanifest'):
    shutil.copyfile(page / name, site / name)
for name in modules:
    lines = (page / name).read_text().splitlines(keepends=True)
    (site / name).write_text(''.join(line for line in lines if not line.lstrip().startswith('//')))

# Compressed copies of an earlier build go; new ones are made at the end.
for old in list(site.glob('*.br')) + list(site.glob('*.gz')) + list(site.glob('*/**/*.png.br')):
    old.unlink()

# Everything but the two files stamped below, in a fixed order.
stamped = {'index.html', 'sw.js'}
derived = {'build-id.txt'}  # written below from the hash
files = sorted(p.name for p in site.iterdir() if p.is_file() and p.name not in stamped | derived)
digest = hashlib.sha256()
for name in files:
    digest.update(name.encode() + b'\0' + (site / name).read_bytes())
for name in sorted(stamped):  # a set's order changes from run to run
    digest.update((page / name).read_bytes())
build = digest.hexdigest()[:12]

# What every visit needs; the packages are kept as the page asks for them.
versioned = ['files.js', *modules, 'huemunch.js', 'huemunch.wasm', 'huemunch-text.js', 'huemunch-text.wasm']
core = ['./', 'index.html', 'manifest.webmanifest', 'icon-180.png', 'icon-192.png', 'icon-512.png']
core += [f'{name}?v={build}' for name in versioned]
# The loading screen counts the game's bytes against these.
sizes = {name: (site / name).stat().st_size for name in ('huemunch.js', 'huemunch.wasm', 'huemunch-text.wasm')}
# The pictures each screen draws first, by folder and screen: the page fetches
# them beside the game. One list for all folders when they agree, as they do
# today (index.html stays a few KB).
found = json.loads(pathlib.Path(a.first_pictures).read_text())
first = found['pictures']
if len({json.dumps(screens, sort_keys=True) for screens in first.values()}) == 1:
    first = {'*': next(iter(first.values()))}

# The modules by their build's name: an import names a module plainly
# (./game.mjs), the import map gives the name to fetch (./game.mjs?v=BUILD),
# and each is asked for with the page, not once the module importing it has
# come.
# Nothing imports main.mjs: index.html runs it.
imported = [m for m in modules if m != 'main.mjs']
import_map = json.dumps({'imports': {f'./{m}': f'./{m}?v={build}' for m in imported}}, separators=(',', ':'))
module_links = '\n'.join([f'<script type="importmap">{import_map}</script>'] +
                          [f'<link rel="modulepreload" href="{m}?v={build}">' for m in modules])

# What the page must know before the game is there, inlined: its first
# requests are made before any script of the site arrives.
facts = '\n'.join(line for line in (site / 'game-facts.js').read_text().splitlines() if not line.startswith('//'))
(site / 'index.html').write_text((page / 'index.html').read_text().replace('@BUILD@', build)
                                 .replace('@SIZES@', json.dumps(sizes, sort_keys=True))
                                 .replace('@FIRST@', json.dumps(first, sort_keys=True, separators=(',', ':')))
                                 .replace('@FACTS@', facts)
                                 .replace('@MODULES@', module_links)
                                 .replace('@NEXT@', json.dumps(found['next'], sort_keys=True, separators=(',', ':')))
                                 .replace('@NO_TEXT@', json.dumps(found['noText'], sort_keys=True, separators=(',', ':'))))
(site / 'sw.js').write_text((page / 'sw.js').read_text().replace('@BUILD@', build)
                            .replace('@CORE@', json.dumps(core)))
(site / 'build-id.txt').write_text(build + '\n')


# Precompressed copies, at the strongest settings (made once, sent often).
# PNG icons are compressed already; a copy that saves nothing is left out
# and the file goes as it is. The folders' pictures, which the page fetches
# one by one, get a Brotli copy where it saves a kilobyte or more (the big
# ones: Brotli still finds 4 to 20 % in them, which a slow line feels on the
# screens that wait for them); a smaller saving is not worth another file in
# every copy of the site (the Android package signs each one). Gzip would
# save nothing there.
def compress(path, picture=False):
    body = path.read_bytes()
    br = path.with_name(path.name + '.br')
    subprocess.run([a.brotli, '--quality=11', '--force', '--output=' + str(br), str(path)], check=True)
    if br.stat().st_size > len(body) - (1024 if picture else 1):
        br.unlink()
    if picture:
        return
    packed = gzip.compress(body, compresslevel=9, mtime=0)
    if len(packed) < len(body):
        path.with_name(path.name + '.gz').write_bytes(packed)


served = [p for p in sorted(site.iterdir()) if p.is_file() and p.suffix not in ('.png', '.br', '.gz', '.txt')]
pictures = sorted(site.glob('*/**/*.png'))
with concurrent.futures.ThreadPoolExecutor() as pool:
    list(pool.map(compress, served))
    list(pool.map(lambda file: compress(file, picture=True), pictures))
