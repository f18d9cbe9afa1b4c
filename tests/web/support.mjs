// What the browser tests share: the site served from this machine, Debian's
// chromium driven by playwright-core, the game's page, and the native
// headless build for positions and reference pictures.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {after, before} from 'node:test';

import {chromium} from 'playwright-core';

import {readPng} from './png.mjs';

export const site = process.env.HUEMUNCH_SITE ?? path.resolve('build/web/site');
const source = process.env.HUEMUNCH_SOURCE_DIR ?? path.resolve('.');
export const nativeGame = process.env.HUEMUNCH_NATIVE ?? path.join(source, 'build', 'ci', 'huemunch');

// The content types the game's own servers send (tools/mime-types.txt).
const types = Object.fromEntries(
  fs.readFileSync(new URL('../../tools/mime-types.txt', import.meta.url), 'utf8')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line && !line.startsWith('#'))
    .map((line) => {
      const ext = line.split(/\s/, 1)[0];
      return ['.' + ext, line.slice(ext.length).trim()];
    }),
);

// A static server for the site on 127.0.0.1 and a free port. It counts what
// it sends, as sent and as gzip would send it.
// With `gzip`, files go gzip-compressed to a browser that takes it, as a
// compressing server would send them.
export async function serve(root = site, {gzip = false} = {}) {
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
      const compress = gzip && /\bgzip\b/.test(req.headers['accept-encoding'] ?? '');
      res.writeHead(200, {
        'Content-Type': types[path.extname(file).toLowerCase()] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
        ...(compress ? {'Content-Encoding': 'gzip'} : {}),
      });
      res.end(compress ? zlib.gzipSync(body) : body);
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

// The site's server and a browser for all the tests of one file: started
// before the first test, closed after the last (game.server, game.browser).
// `root` gives the folder to serve, asked for when the server starts.
export function servedGame({root = () => site, launchArgs = []} = {}) {
  const game = {server: null, browser: null};
  before(async () => {
    game.server = await serve(root());
    game.browser = await launch(launchArgs);
  });
  after(async () => {
    await game.browser?.close();
    await game.server?.close();
  });
  return game;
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

// The screen pixel (origin top left) of a node's anchor, from a snapshot.
export function screenPoint(snap, node) {
  const v = snap.view;
  const [sw, sh] = v.screen ?? v.frame;
  const [fw, fh] = v.frame;
  // The frame is centred, unless the screen has a notch.
  const [fx, fy] = v.frameOrigin ?? [Math.floor((sw - fw) / 2), Math.floor((sh - fh) / 2)];
  return {x: fx + (node.wx - v.origin[0]) * v.scale, y: fy + fh - (node.wy - v.origin[1]) * v.scale};
}

// The first button of a snapshot showing `picture`.
export function button(snap, picture) {
  for (const n of nodes(snap.root)) if (n.kind === 'button' && n.picture === picture) return n;
  throw new Error(`no ${picture} button on ${snap.scene}`);
}

export function sprite(snap, test) {
  for (const n of nodes(snap.root)) if (n.kind === 'sprite' && test(n)) return n;
  return null;
}

export const monster = (snap) => sprite(snap, (n) => /^monster-[123]\.png$/.test(n.picture ?? ''));

// Touches as the browser gets them from a touch screen (through the
// DevTools protocol, so the browser also makes up its usual mouse events).
// Points are canvas pixels; each has the finger's id.
export async function touch(page, type, points) {
  page.cdp ??= await page.context().newCDPSession(page);
  const {left, top, ratioX, ratioY} = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const r = canvas.getBoundingClientRect();
    return {left: r.left, top: r.top, ratioX: r.width / canvas.width, ratioY: r.height / canvas.height};
  });
  const touchPoints = points.map((p) => ({x: left + p.x * ratioX, y: top + p.y * ratioY, id: p.id ?? 1}));
  const cdpType = {down: 'touchStart', move: 'touchMove', up: 'touchEnd', cancel: 'touchCancel'}[type];
  // An ending touch lists the fingers still down: none here.
  await page.cdp.send('Input.dispatchTouchEvent',
      {type: cdpType, touchPoints: type === 'up' || type === 'cancel' ? [] : touchPoints});
}

export async function tap(page, x, y) {
  await touch(page, 'down', [{x, y}]);
  await page.waitForTimeout(50);
  await touch(page, 'up', [{x, y}]);
  await page.waitForTimeout(50);
}

// The canvas as a screenshot, decoded.
export async function canvasPixels(page) {
  const png = await page.locator('#canvas').screenshot();
  return readPng(png);
}
