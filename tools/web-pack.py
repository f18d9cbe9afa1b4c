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


files = sorted(p for p in folder.rglob('*') if p.is_file())
entries = []
blob = bytearray()
if a.files:
    shutil.rmtree(site / a.name, ignore_errors=True)
for p in files:
    relative = p.relative_to(folder).as_posix()
    data = p.read_bytes()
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
(site / f'{a.name}.data').write_bytes(bytes(blob))
(site / f'{a.name}.json').write_text(json.dumps({'files': entries}, separators=(',', ':')) + '\n')
