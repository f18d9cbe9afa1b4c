// What the browser tests share: the site served from this machine, Debian's
// chromium driven by playwright-core, the game's page, and the native
// headless build for positions and reference pictures.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {chromium} from 'playwright-core';

export const site = process.env.HUEMUNCH_SITE ?? path.resolve('build/web/site');
const source = process.env.HUEMUNCH_SOURCE_DIR ?? path.resolve('.');
export const nativeGame = process.env.HUEMUNCH_NATIVE ?? path.join(source, 'build', 'ci', 'huemunch');

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain',
};

// A static server for the site on 127.0.0.1 and a free port. It counts what
// it sends, as sent and as gzip would send it.
export async function serve(root = site) {
  const sent = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(root)) file = root;
    if (file.endsWith('/')) file = path.join(file, 'index.html');
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      sent.push({path: url.pathname, bytes: body.length, gzip: zlib.gzipSync(body).length, at: performance.now()});
      res.writeHead(200, {
        'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      res.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {url, sent, close: () => new Promise((resolve) => server.close(resolve))};
}

export async function launch(extraArgs = []) {
  const args = ['--use-gl=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', ...extraArgs];
  // Chromium's sandbox can't start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({executablePath: process.env.HUEMUNCH_CHROMIUM ?? '/usr/bin/chromium', args});
}

// Opens the game with the given query and waits for its first frame.
// Console lines are collected in page.lines.
export async function openGame(context, base, query = '') {
  const page = await context.newPage();
  page.lines = [];
  page.on('console', (m) => page.lines.push(m.text()));
  page.on('pageerror', (e) => page.lines.push('pageerror: ' + e.message));
  await page.goto(base + query);
  await waitForFirstFrame(page);
  return page;
}

export async function waitForFirstFrame(page) {
  await page.waitForFunction(() => window.HueMunch && window.HueMunch.stats.firstFrameAt !== null,
      null, {timeout: 30000});
}

export const snapshot = (page) => page.evaluate(() => window.HueMunch.snapshot());

// Waits until the running scene is `scene`; returns that snapshot.
export async function waitForScene(page, scene, timeout = 20000) {
  const handle = await page.waitForFunction(
      (name) => {
        const s = window.HueMunch.snapshot();
        return s && s.scene === name ? s : null;
      }, scene, {timeout, polling: 50});
  return handle.jsonValue();
}

// Every node of a snapshot, depth first.
export function* nodes(node) {
  if (!node) return;
  yield node;
  for (const child of node.children ?? []) yield* nodes(child);
}

// The native headless game: runs `script` and returns its snapshot lines.
export function nativeSnapshots(args, script) {
  const out = execFileSync(nativeGame, ['--headless', '--store', ':memory:', ...args, '--script', '-',
    '--snapshots', '/dev/stdout'], {input: script, encoding: 'utf8'});
  return out.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
}

// The native headless game's screenshot after `script`, as a PNG file path.
export function nativeScreenshot(args, script, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'huemunch-web-'));
  execFileSync(nativeGame, ['--headless', '--store', ':memory:', ...args, '--screenshots', dir,
    '--script', '-'], {input: script + `\nscreenshot ${name}\n`, encoding: 'utf8'});
  return path.join(dir, name + '.png');
}

// Frame pixel of the centre of a node of a snapshot.
export function framePoint(snap, node) {
  const v = snap.view;
  const [fw, fh] = v.frame;
  const scale = v.scale;
  // Design coordinates (origin lower left, design area centred on the frame).
  const [dw, dh] = [480, 320];
  return {x: fw / 2 + (node.wx - dw / 2) * scale, y: fh / 2 - (node.wy - dh / 2) * scale};
}

// A touch through the page's own listeners, as a finger would make it.
export async function touch(page, type, points) {
  await page.evaluate(({type, points}) => {
    const canvas = document.getElementById('canvas');
    const rect = canvas.getBoundingClientRect();
    const ratioX = rect.width / canvas.width, ratioY = rect.height / canvas.height;
    const touches = points.map((p) => new Touch({
      identifier: p.id, target: canvas,
      clientX: rect.left + p.x * ratioX, clientY: rect.top + p.y * ratioY,
    }));
    const active = type === 'touchend' || type === 'touchcancel' ? [] : touches;
    canvas.dispatchEvent(new TouchEvent(type, {
      touches: active, targetTouches: active, changedTouches: touches, bubbles: true, cancelable: true,
    }));
  }, {type, points});
}

export async function tap(page, x, y, id = 1) {
  await touch(page, 'touchstart', [{id, x, y}]);
  await page.waitForTimeout(60);
  await touch(page, 'touchend', [{id, x, y}]);
  await page.waitForTimeout(60);
}
