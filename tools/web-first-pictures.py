#!/usr/bin/env python3
# Which pictures each screen draws first, in each picture folder: the page
# fetches these beside the WebAssembly instead of waiting for the game to ask
# (it still asks, and anything missing here is fetched then). Found by opening
# every screen in the game's own WebAssembly under node, at a frame that takes
# that folder, and reading the pictures off its first snapshot.
# And which screens each screen's buttons open (a tap on each, under node):
# after the first frame the page fetches the pictures of the screens a tap
# away first, then those two taps away, then the rest. And which buttons lead
# to no text at all: until the fonts are in, the game lets only taps on those
# go on (any other input waits for the fonts, as what it opens may be laid
# out by its letters).
#   web-first-pictures.py --node huemunch-node.js --resources DIR --out FILE.json
import argparse
import concurrent.futures
import json
import subprocess
import sys

ap = argparse.ArgumentParser()
ap.add_argument('--node-game', required=True, help='huemunch-node.js')
ap.add_argument('--resources', required=True, help='the resource folder')
ap.add_argument('--out', required=True, help='the JSON file to write')
args = ap.parse_args()

# A frame that takes each folder (start-up picks by the frame's height).
FRAMES = {'sd': '720x480', 'hd1': '960x640', 'hd2': '1920x1080'}


def run(*extra):
    return subprocess.run(['node', args.node_game, '--headless', '--resources', args.resources,
                           '--store', ':memory:', '--script', '-', '--snapshots', '/dev/stdout', *extra],
                          input='snapshot\n', capture_output=True, text=True)


def start(scene):
    """The options that open `scene`: the three-colour instructions want the
    mode they lead on to (Classic, as mode selection opens them)."""
    return ['--scene', scene] + (['--mode', '2'] if scene == 'FirstScreen' else [])


# The screens' names, as the game lists them.
listed = subprocess.run(['node', args.node_game, '--list-scenes'], capture_output=True, text=True)
scenes = listed.stdout.split()
if listed.returncode != 0 or not scenes:
    sys.exit(f'web-first-pictures: the game did not list its screens: {listed.stderr.strip()}')


def pictures(node, out):
    if node.get('picture'):
        out.add(node['picture'])
    for child in node.get('children', []):
        pictures(child, out)


first = {}
for folder, frame in FRAMES.items():
    first[folder] = {}
    for scene in scenes:
        result = run('--frame', frame, *start(scene))
        snaps = [json.loads(line) for line in result.stdout.splitlines() if line.startswith('{')]
        if not snaps or snaps[0]['view']['folder'] != folder:
            sys.exit(f'web-first-pictures: no snapshot of {scene} in {folder}: {result.stderr.strip()}')
        found = set()
        pictures(snaps[0]['root'], found)
        first[folder][scene] = sorted(found)



def buttons(node, out):
    if node.get('kind') == 'button' and node.get('visible', True):
        out.append(node)
    for child in node.get('children', []):
        buttons(child, out)


def has_text(node):
    return node.get('kind') == 'label' or any(has_text(child) for child in node.get('children', []))


def opened(scene, snap, button):
    """The screen a tap on `button` of `scene` leads to (None when it stays
    on `scene`), and whether what shows then has any text."""
    v = snap['view']
    sw, sh = v.get('screen', v['frame'])
    fw, fh = v['frame']
    fx, fy = v.get('frameOrigin', [(sw - fw) // 2, (sh - fh) // 2])
    x = fx + (button['wx'] - v['origin'][0]) * v['scale']
    y = fy + fh - (button['wy'] - v['origin'][1]) * v['scale']
    result = subprocess.run(['node', args.node_game, '--headless', '--resources', args.resources,
                             '--store', ':memory:', '--script', '-', '--snapshots', '/dev/stdout',
                             '--frame', FRAMES['hd1'], *start(scene)],
                            input=f'tap {round(x)} {round(y)}\nwait 1\nsnapshot\n', capture_output=True, text=True)
    snaps = [json.loads(line) for line in result.stdout.splitlines() if line.startswith('{')]
    if not snaps:
        return None, True
    return (snaps[-1]['scene'] if snaps[-1]['scene'] != scene else None), has_text(snaps[-1]['root'])


taps = []
for scene in scenes:
    result = run('--frame', FRAMES['hd1'], *start(scene))
    snap = next(json.loads(line) for line in result.stdout.splitlines() if line.startswith('{'))
    found = []
    buttons(snap['root'], found)
    taps += [(scene, snap, b) for b in found]
following = {scene: set() for scene in scenes}
# By picture: a picture counts only if every button of the screen that shows
# it opens no text.
no_text = {scene: {} for scene in scenes}
with concurrent.futures.ThreadPoolExecutor() as pool:
    for (scene, _, button), (to, text) in zip(taps, pool.map(lambda t: opened(*t), taps)):
        if to:
            following[scene].add(to)
        no_text[scene][button['picture']] = no_text[scene].get(button['picture'], True) and not text

with open(args.out, 'w') as f:
    json.dump({'pictures': first, 'next': {s: sorted(n) for s, n in following.items()},
               'noText': {s: sorted(p for p, none in b.items() if none) for s, b in no_text.items()
                          if any(b.values())}},
              f, sort_keys=True, separators=(',', ':'))
    f.write('\n')
