// The floor the web benchmarks measure the game against: a page doing only
// what the game's page must for its first screen. It is the plain SDL
// program bench/SdlFloor.cpp, built with the same emscripten, libraries and
// flags as the game (build/web/floor/), which loads the first screen's
// pictures with SDL_image and draws each where the game draws it; its page
// asks for the program and the pictures at once, from its own HTML, and
// writes the pictures into the program's files. The benchmark builds the
// floor's site itself (floorSite), one page per frame, served as the game's
// site is (Brotli copies beside the program's files; the pictures, PNGs
// already, as they are).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import {nativeSnapshots, site} from '../tests/web/support.mjs';

export const brotli = (bytes) => zlib.brotliCompressSync(bytes, {
  params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}}).length;

// The first screen's pictures at a frame, and where each is drawn in the
// canvas's pixels (the game's own snapshot of it).
function firstPictures(frame) {
  const [snap] = nativeSnapshots(['--frame', frame], 'snapshot\n');
  const v = snap.view;
  const [sw, sh] = v.screen ?? v.frame;
  const [fw, fh] = v.frame;
  const [fx, fy] = v.frameOrigin ?? [Math.floor((sw - fw) / 2), Math.floor((sh - fh) / 2)];
  const drawn = [];
  const walk = (n) => {
    if (n.visible === false) return;
    if (n.picture) {
      const left = fx + (n.wx - n.width / 2 - v.origin[0]) * v.scale;
      const top = fy + fh - (n.wy + n.height / 2 - v.origin[1]) * v.scale;
      drawn.push({file: `${v.folder}/${n.picture}`, at: [left, top, n.width * v.scale, n.height * v.scale].map(Math.round)});
    }
    for (const c of n.children ?? []) walk(c);
  };
  walk(snap.root);
  return drawn;
}

// A folder holding the floor's pages, floor-WxH.html for each frame.
export function floorSite(frames) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'huemunch-floor-'));
  const program = path.join(site, '..', 'floor');
  for (const f of ['SdlFloor.js', 'SdlFloor.wasm']) {
    const bytes = fs.readFileSync(path.join(program, f));
    fs.writeFileSync(path.join(dir, f), bytes);
    fs.writeFileSync(path.join(dir, f + '.br'), zlib.brotliCompressSync(bytes, {
      params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}}));
  }
  // The site server serves a folder with a page at its root.
  fs.writeFileSync(path.join(dir, 'index.html'), '<!DOCTYPE html>\n<title>The floor</title>\n' +
      frames.map((f) => `<a href="floor-${f}.html">${f}</a>\n`).join(''));
  for (const frame of frames) {
    const [w, h] = frame.split('x');
    const drawn = firstPictures(frame);
    for (const {file} of drawn) {
      fs.mkdirSync(path.join(dir, path.dirname(file)), {recursive: true});
      // With the site's Brotli copy, so that both pages get the same bytes.
      for (const copy of [file, file + '.br'])
        if (fs.existsSync(path.join(site, copy))) fs.copyFileSync(path.join(site, copy), path.join(dir, copy));
    }
    const args = [w, h, ...drawn.flatMap(({file, at}) => ['/' + file, ...at.map(String)])];
    const files = [...new Set(drawn.map((d) => d.file))];
    fs.writeFileSync(path.join(dir, `floor-${frame}.html`), `<!DOCTYPE html>
<html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #0a0a24; }
canvas { display: block; width: 100vw !important; height: 100vh !important; }</style></head>
<body><canvas id="canvas"></canvas>
<script>
window.floor = {firstFrameAt: null};
var files = ${JSON.stringify(files)};
var wasm = fetch('SdlFloor.wasm').then(function (r) { return r.arrayBuffer(); });
var pictures = files.map(function (f) { return fetch(f).then(function (r) { return r.arrayBuffer(); }); });
var Module = {
  canvas: document.getElementById('canvas'),
  arguments: ${JSON.stringify(args)},
  print: function (line) { if (/first frame presented/.test(line)) floor.firstFrameAt = performance.now(); },
  printErr: function (line) { console.warn(line); },
  instantiateWasm: function (imports, receive) {
    wasm.then(function (bytes) { return WebAssembly.instantiate(bytes, imports); })
        .then(function (r) { receive(r.instance, r.module); });
    return {};
  },
  preRun: [function () {
    Module.addRunDependency('pictures');
    Promise.all(pictures).then(function (all) {
      all.forEach(function (bytes, i) {
        var slash = files[i].lastIndexOf('/');
        Module.FS_createPath('/', files[i].slice(0, slash), true, true);
        Module.FS_createDataFile('/' + files[i].slice(0, slash), files[i].slice(slash + 1),
                                 new Uint8Array(bytes), true, true, true);
      });
      Module.removeRunDependency('pictures');
    });
  }],
};
</script>
<script src="SdlFloor.js"></script>
</body></html>
`);
  }
  return dir;
}

// The Brotli size of the floor's WebAssembly and the game's.
export function wasmSizes() {
  return {
    floor: brotli(fs.readFileSync(path.join(site, '..', 'floor', 'SdlFloor.wasm'))),
    game: brotli(fs.readFileSync(path.join(site, 'huemunch.wasm'))),
  };
}
