// What the browser tests share: the site served by the scores service,
// Debian's chromium driven by playwright-core, the game's page, and the
// native headless build for positions and reference pictures.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before} from 'node:test';

import {readPng} from './png.mjs';

export const site = process.env.HUEMUNCH_SITE ?? path.resolve('build/web/site');
const source = process.env.HUEMUNCH_SOURCE_DIR ?? path.resolve('.');
// The native build: the one ./test has just tested, or else ./test's or
// ./play --web's.
export const nativeGame = process.env.HUEMUNCH_NATIVE ??
    ['ci', 'release'].map((p) => path.join(source, 'build', p, 'huemunch')).find((f) => fs.existsSync(f)) ??
    path.join(source, 'build', 'ci', 'huemunch');
// The scores service beside it, which serves the site as players get it.
export const scoresService = process.env.HUEMUNCH_SCORES ?? path.join(path.dirname(nativeGame), 'huemunch-scores');

// What a tool of the web build needs first, said in one line.
function lacking(what) {
  process.stderr.write(`${path.basename(process.argv[1] ?? 'node')}: ${what}\n`);
  process.exit(2);
}

// The address in the line "listening on URL" that the scores service and
// its stand-in print once they take connections; should `child` end before
// it, the error names it as `what`.
export function listeningOn(child, what) {
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /^listening on (\S+)$/m.exec(out);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`${what} ended (${code})`)));
  });
}

// The site served on 127.0.0.1 and a free port by the scores service
// (huemunch-scores --site ROOT), with the native game beside it for the
// replays and a database of its own. It sends the build's precompressed copy
// (FILE.br, FILE.gz) to a browser that takes it, answers an unchanged file
// with 304, and serves the API on the same origin. Its log says what it
// answered: `await served.requests()` gives {method, path, status} for each
// request so far, in the order they were answered. `stop()` stops it, as a
// network that is gone (connections refused), and `start()` starts it again
// on the same port with the same database.
// What a run that ends early (a failed test, a missing tool) leaves: gone
// with the process.
const running = new Set();
const folders = new Set();
process.on('exit', () => {
  running.forEach((child) => child.kill());
  folders.forEach((dir) => fs.rmSync(dir, {recursive: true, force: true}));
});
export async function serve(root = site, {origins = []} = {}) {
  if (!fs.existsSync(scoresService)) {
    lacking(`no scores service at ${scoresService} to serve the site: ./play --web or ./test builds it`);
  }
  if (root === site && !fs.existsSync(path.join(root, 'index.html'))) {
    lacking(`no site at ${root}: ./play --web or ./test builds it`);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'huemunch-served-'));
  folders.add(dir);
  const served = {url: null, db: `sqlite:${path.join(dir, 'scores.sqlite3')}`, log: [], child: null};
  let port = 0;
  let heard = Date.now();
  served.start = async () => {
    const child = spawn(scoresService, ['--listen', `127.0.0.1:${port}`, '--db', served.db, '--site', root,
      '--game', nativeGame, '--resources', path.join(path.dirname(nativeGame), 'resources'), '--replays', '1',
      ...origins.flatMap((o) => ['--origin', o])], {stdio: ['ignore', 'pipe', 'pipe']});
    served.child = child;
    running.add(child);
    child.on('exit', () => running.delete(child));
    let rest = '';
    child.stderr.on('data', (chunk) => {
      const lines = (rest + chunk).split('\n');
      rest = lines.pop();
      for (const line of lines) {
        const m = /^([A-Z]+) (\S+) (\d{3}) /.exec(line);
        if (m) served.log.push({method: m[1], path: m[2], status: Number(m[3])});
        else process.stderr.write(line + '\n');
      }
      heard = Date.now();
    });
    const url = await listeningOn(child, `the scores service serving ${root}`);
    port = Number(new URL(url).port);
    served.url = url + '/';
  };
  served.stop = async () => {
    const child = served.child;
    served.child = null;
    if (!child || child.exitCode !== null) return;
    await new Promise((resolve) => {
      child.once('exit', resolve);
      child.kill();
    });
  };
  // The service writes its lines a few times a second, each after its
  // answer has gone: the log is read once it has been quiet for longer.
  served.requests = async () => {
    const until = Date.now() + 3000;
    while (Date.now() - heard < 300 && Date.now() < until) await new Promise((r) => setTimeout(r, 20));
    return [...served.log];
  };
  served.close = async () => {
    await served.stop();
    fs.rmSync(dir, {recursive: true, force: true});
    folders.delete(dir);
  };
  await served.start();
  return served;
}

export async function launch(extraArgs = []) {
  const chromiumPath = process.env.HUEMUNCH_CHROMIUM ?? '/usr/bin/chromium';
  const browserTools = 'run tools/setup.sh --browser first (or ./test)';
  let chromium;
  try {
    ({chromium} = await import('playwright-core'));
  } catch {
    lacking(`no playwright-core in tests/web/node_modules: ${browserTools}`);
  }
  if (!fs.existsSync(chromiumPath)) lacking(`no chromium at ${chromiumPath}: ${browserTools}`);
  const args = ['--use-gl=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', ...extraArgs];
  // Chromium's sandbox can't start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({executablePath: chromiumPath, args});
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

// Canvas pixels as the page's CSS pixels (where pointers and touches land).
export async function clientPoints(page, points) {
  const {left, top, ratioX, ratioY} = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const r = canvas.getBoundingClientRect();
    return {left: r.left, top: r.top, ratioX: r.width / canvas.width, ratioY: r.height / canvas.height};
  });
  return points.map((p) => ({...p, x: left + p.x * ratioX, y: top + p.y * ratioY}));
}

// Touches as the browser gets them from a touch screen (through the
// DevTools protocol, so the browser also makes up its usual mouse events).
// Points are canvas pixels; each has the finger's id.
export async function touch(page, type, points) {
  page.cdp ??= await page.context().newCDPSession(page);
  const touchPoints = (await clientPoints(page, points)).map((p) => ({x: p.x, y: p.y, id: p.id ?? 1}));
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

// The shares of a node's box on screen (from a snapshot) that are purple and
// that are green: the monster's colour, wherever its picture's margins put
// its anchor.
export function colourShares(shot, snap, node) {
  const at = screenPoint(snap, node);
  const [w, h] = [node.width * snap.view.scale, node.height * snap.view.scale];
  let purple = 0, green = 0, all = 0;
  for (let y = Math.round(at.y - h / 2); y < at.y + h / 2; ++y)
    for (let x = Math.round(at.x - w / 2); x < at.x + w / 2; ++x) {
      const [r, g, b] = shot.at(x, y);
      ++all;
      if (r > g + 30 && b > g + 30) ++purple;
      if (g > r + 30 && g > b + 30) ++green;
    }
  return {purple: purple / all, green: green / all};
}
// Green: much of the box. Purple: none of it green, and a good part purple
// (its mouth is purple-dark whatever its colour, and the ground is pink).
export const looksGreen = (shares) => shares.green > 0.15;
export const looksPurple = (shares) => shares.green < 0.02 && shares.purple > 0.25;

// The largest difference of one colour channel between two pictures of one
// size, and the pixel where it is; the first `skipRows` rows left out.
export function largestDifference(a, b, skipRows = 0) {
  let worst = 0, where = null;
  for (let i = skipRows * a.width * 4; i < a.rgba.length; ++i) {
    if (i % 4 === 3) continue;
    const d = Math.abs(a.rgba[i] - b.rgba[i]);
    if (d > worst) [worst, where] = [d, [(i >> 2) % a.width, Math.floor((i >> 2) / a.width)]];
  }
  return {worst, where};
}

// The canvas as a screenshot, decoded.
export async function canvasPixels(page) {
  const png = await page.locator('#canvas').screenshot();
  return readPng(png);
}

// The candies on their way (position of each), as text to compare.
export const candies = (snap) => JSON.stringify(
    [...nodes(snap.root)].filter((n) => /^candy-/.test(n.picture ?? '') && n.tag > 0).map((n) => [n.wx, n.wy]));

// The page hidden or shown, as another tab or the phone's home screen does.
export async function setHidden(page, hidden) {
  await page.evaluate((hidden) => {
    Object.defineProperty(document, 'visibilityState', {value: hidden ? 'hidden' : 'visible', configurable: true});
    Object.defineProperty(document, 'hidden', {value: hidden, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// Polls `check` (run in the page, may be async) until it gives true.
async function until(page, check, arg, what) {
  const deadline = Date.now() + 20000;
  while (!(await page.evaluate(check, arg))) {
    if (Date.now() > deadline) {
      const state = await page.evaluate(async () => {
        const out = [];
        for (const name of await caches.keys())
          for (const r of await (await caches.open(name)).keys()) out.push(name + ' ' + r.url);
        const r = await navigator.serviceWorker.getRegistration();
        const st = (w) => w && w.state + ' ' + w.scriptURL;
        return out.join('\n') + '\nworkers: ' + [st(r?.active), st(r?.waiting), st(r?.installing)].join(' / ');
      });
      throw new Error('timed out waiting for ' + what + '; kept:\n' + state);
    }
    await page.waitForTimeout(200);
  }
}

// Waits until the page's build is kept whole for the next visit offline: the
// page, its files, and the packages of the visit's picture folder, the fonts,
// the sounds and of any other picture folders named.
export function offlineReady(page, folders = []) {
  return until(page, async ({folders, scripts}) => {
    const {build, folder, kept: asked} = window.HueMunch.stats;
    const page = await (await caches.open('huemunch-page')).match('./');
    if (!page || !(await page.text()).includes(build) || !asked) return false;
    // The visit's own folder picture by picture, as the page fetched it;
    // the others named as their packages.
    const packages = [...new Set([...folders.filter((f) => f !== folder), 'fonts', 'sounds'])];
    const files = [...scripts, 'huemunch.wasm', 'huemunch-text.js', 'huemunch-text.wasm',
      ...packages.flatMap((p) => [p + '.json', p + '.data']), folder + '.json'].map((f) => f + '?v=' + build);
    const pictures = asked.filter((f) => f.startsWith(folder + '/'));
    if (pictures.length === 0) return false;
    // Each kept whole: an entry can show in the cache while its body is still
    // coming in (Firefox), and going offline then would cut it.
    for (const f of [...files, ...pictures]) {
      const kept = await caches.match(f);
      if (!kept) return false;
      if (!(await kept.arrayBuffer().then(() => true, () => false))) return false;
    }
    return true;
  }, {folders, scripts: pageScripts()}, 'the offline copy');
}

// The scripts the site's page asks for by name (its own, its modules' and
// the game's), as index.html names them.
function pageScripts() {
  const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  return [...new Set([...html.matchAll(/(?:src|href)="([^"?]+\.m?js)\?v=/g)].map((m) => m[1]))];
}
