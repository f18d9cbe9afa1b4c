#!/usr/bin/env python3
"""Packs one resource folder for the web page: FOLDER.data, the folder's
files one after the other, and FOLDER.json, where each one lies in it (and a
picture's size in pixels, so the game can lay out a screen before its
pictures arrive). With --files the files are also put in the site one by one,
under FOLDER/, for the page to fetch the first screen's few pictures alone.

  tools/web-pack.py --folder build/web/resources/sd --name sd --site build/web/site [--files]

Paths in the index are relative to the resource root ("sd/play.png"); the
files are listed in name order, so the same folder always packs the same."""
import argparse
import json
import pathlib
import shutil
import struct

ap = argparse.ArgumentParser()
ap.add_argument('--folder', required=True, help='the resource folder to pack')
ap.add_argument('--name', required=True, help='its name under the resource root, and of the package')
ap.add_argument('--site', required=True, help='the site folder')
ap.add_argument('--files', action='store_true', help='also copy each file into the site')
a = ap.parse_args()
folder, site = pathlib.Path(a.folder), pathlib.Path(a.site)
site.mkdir(parents=True, exist_ok=True)


def png_size(data):
    if data[:8] != b'\x89PNG\r\n\x1a\n' or data[12:16] != b'IHDR':
        return None
    return struct.unpack('>II', data[16:24])


def page_draws(data):
    """Whether the page draws this picture: it reads PNGs itself and carries
    no other decoder (src/engine/Resources.cpp), so only 8-bit RGB or RGBA,
    not interlaced and without a tRNS chunk."""
    if not png_size(data):
        return False
    depth, colour, _, _, interlace = struct.unpack('>BBBBB', data[24:29])
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        return False
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        if kind in (b'tRNS', b'IDAT'):
            return kind == b'IDAT'
        at += 12 + length
    return False


files = sorted(p for p in folder.rglob('*') if p.is_file())
entries = []
blob = bytearray()
if a.files:
    shutil.rmtree(site / a.name, ignore_errors=True)
unreadable = []
for p in files:
    relative = p.relative_to(folder).as_posix()
    data = p.read_bytes()
    if a.files and not page_draws(data):
        unreadable.append(relative)
    entry = {'path': f'{a.name}/{relative}', 'offset': len(blob), 'size': len(data)}
    size = png_size(data)
    if size:
        entry['width'], entry['height'] = size
    entries.append(entry)
    blob += data
    if a.files:
        out = site / a.name / relative
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_bytes(data)
if unreadable:
    raise SystemExit(f'web-pack: the page draws 8-bit RGB and RGBA PNGs only (not interlaced, no tRNS); '
                     f'{a.name}/ has {len(unreadable)} other: {", ".join(unreadable[:5])}')
(site / f'{a.name}.data').write_bytes(bytes(blob))
(site / f'{a.name}.json').write_text(json.dumps({'files': entries}, separators=(',', ':')) + '\n')
