// The leaderboards on the page, on a phone: a Classic game played by touch is
// sent to the scores service, the player finds their row on the board; with
// the service gone the kept board shows and a new game waits; once it is
// back the game goes out. And the Android app's page sends to a service that
// allows the app's origin.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, test} from 'node:test';

import {button, nodes, openGame, screenPoint, servedGame, site, snapshot, tap, waitForScene} from './support.mjs';

const source = process.env.HUEMUNCH_SOURCE_DIR ?? path.resolve('.');
const game = servedGame();
const phone = {viewport: {width: 844, height: 390}, deviceScaleFactor: 2, hasTouch: true, isMobile: true};

// The stand-in service on loopback, allowing these origins to call it.
const services = [];
async function startService(origins, port = 0, extra = []) {
  const args = [path.join(source, 'tests', 'support', 'scores_standin.py'), '--port', String(port), ...extra];
  for (const origin of origins) args.push('--origin', origin);
  const child = spawn('python3', args, {stdio: ['ignore', 'pipe', 'inherit']});
  services.push(child);
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /^listening on (\S+)$/m.exec(out);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`the stand-in service ended (${code})`)));
  });
  return {url, stop: () => new Promise((resolve) => { child.once('exit', resolve); child.kill(); })};
}
after(() => services.forEach((child) => child.kill()));

const texts = (snap) => [...nodes(snap.root)].map((n) => n.text).filter((t) => t);
async function tapButton(page, snap, picture) {
  const at = screenPoint(snap, button(snap, picture));
  await tap(page, at.x, at.y);
}
async function waitFor(page, test, what, timeout = 20000) {
  const until = Date.now() + timeout;
  for (;;) {
    const snap = await snapshot(page);
    if (snap && test(snap)) return snap;
    if (Date.now() > until) throw new Error(`${what}; the last snapshot: ${JSON.stringify([snap?.scene, snap?.scores, snap && texts(snap)])}`);
    await page.waitForTimeout(100);
  }
}
// A Classic game by touch: the finger goes down on the right half and stays,
// so the first candy that isn't orange ends the game.
async function playClassic(page) {
  const field = await waitForScene(page, 'ClassicPlay');
  const [w, h] = field.view.screen;
  await page.cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: w * 0.8 / 2, y: h * 0.5 / 2, id: 1}]});
  const over = await waitForScene(page, 'GameOverPanel', 60000);
  await page.cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  return over;
}
async function openClassicBoard(page, from) {
  await tapButton(page, from, 'Mainmenu.png');
  const menu = await waitForScene(page, 'MainMenuScene');
  await tapButton(page, menu, 'Leaderboard.png');
  const picker = await waitForScene(page, 'LeaderBoardMainPlay');
  await tapButton(page, picker, 'classic.png');
  return waitForScene(page, 'LeaderboardPanel');
}

test('on a phone: a Classic game by touch is listed; offline the kept board shows; back online the queued game goes out', async () => {
  const origin = new URL(game.server.url).origin;
  const service = await startService([origin]);
  const port = new URL(service.url).port;
  const context = await game.browser.newContext(phone);
  let page = await openGame(context, game.server.url, `?scene=ClassicPlay&mode=2&scores=${encodeURIComponent(service.url)}`);
  page.cdp = await context.newCDPSession(page);
  const over = await playClassic(page);
  const score = over.state.classicLocalScore;
  await waitFor(page, (s) => s.scores.listed === 1 && s.scores.queued === 0, 'the game was not listed');

  await openClassicBoard(page, over);
  const board = await waitFor(page, (s) => texts(s).includes('1.'), 'the board did not come');
  const shown = texts(board);
  assert.deepEqual(shown.slice(0, 2), ['Classic', '1.']);
  assert.equal(shown[3], String(score));
  const own = [...nodes(board.root)].find((n) => n.text === '1.');
  assert.deepEqual(own.color, [214, 110, 24], 'the player\'s own row stands out');
  await page.close();

  // The service gone: the kept board, with its date; a new game waits.
  await service.stop();
  page = await openGame(context, game.server.url, `?scene=ClassicPlay&mode=2&scores=${encodeURIComponent(service.url)}`);
  page.cdp = await context.newCDPSession(page);
  const second = await playClassic(page);
  await waitFor(page, (s) => s.scores.queued === 1, 'the game was not queued');
  await openClassicBoard(page, second);
  const line = await waitFor(page, (s) => texts(s).some((t) => t.startsWith('No connection')), 'no offline line');
  assert.match(texts(line).at(-1), /^No connection: the board as of \d{4}-\d\d-\d\d \d\d:\d\d$/);
  assert.equal(texts(line)[3], String(score));

  // Back on the same port: the waiting game goes out at the next try.
  const back = await startService([origin], port);
  await waitFor(page, (s) => s.scores.queued === 0 && s.scores.listed === 1, 'the queued game did not go out', 30000);
  const posts = await (await fetch(back.url + '/api/v1/posts')).json();
  assert.equal(posts.posts.length, 1);
  await context.close();
});

// The Android app's page comes from its own origin; a build with --scores
// starts it with ?scores=URL, and the service must allow that origin.
test('the Android app\'s page sends to a service that allows the app\'s origin', async () => {
  const appOrigin = 'https://appassets.androidplatform.net';
  const service = await startService([appOrigin]);
  // On a phone the service is somewhere on the internet: the page calls it by
  // a public name, and the test carries those calls to the stand-in.
  const publicUrl = 'https://scores.example.net';
  const context = await game.browser.newContext(phone);
  await context.addInitScript(() => {
    window.HueMunchAndroid = {showAd() {}, hideAd() {}, gameEnded() {}};
  });
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin === publicUrl) {
      const response = await route.fetch({url: service.url + url.pathname + url.search});
      return route.fulfill({response});
    }
    if (url.origin !== appOrigin) return route.fulfill({status: 403, body: ''});
    let file = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    if (file === '' || file.endsWith('/')) file += 'index.html';
    const full = path.join(site, file);
    if (!full.startsWith(site + path.sep) || !fs.existsSync(full)) return route.fulfill({status: 404, body: ''});
    const type = {html: 'text/html', js: 'text/javascript', wasm: 'application/wasm'}[path.extname(file).slice(1)];
    return route.fulfill({status: 200, contentType: type ?? 'application/octet-stream', body: fs.readFileSync(full)});
  });
  const page = await openGame(context, appOrigin + '/index.html',
      `?scene=ClassicPlay&mode=2&scores=${encodeURIComponent(publicUrl)}`);
  page.cdp = await context.newCDPSession(page);
  await playClassic(page);
  await waitFor(page, (s) => s.scores.listed === 1, 'the app\'s game was not listed');
  const posts = await (await fetch(service.url + '/api/v1/posts')).json();
  assert.equal(posts.games.length, 1);

  // Without a service named the app has no leaderboards.
  const plain = await openGame(context, appOrigin + '/index.html', '?scene=LeaderboardPanel&mode=2');
  assert.ok(texts(await snapshot(plain)).includes('No leaderboard server is set up'));
  await context.close();
});

// A service on another origin that is busy (429) says when to come back; the
// page reads Retry-After (the service exposes it) and tries again then, not
// after a minute of its own.
test('a busy service on another origin: the game goes out again when Retry-After says', async () => {
  const origin = new URL(game.server.url).origin;
  const service = await startService([origin], 0, ['--busy', '3']);
  const context = await game.browser.newContext(phone);
  const page = await openGame(context, game.server.url, `?scene=ClassicPlay&mode=2&scores=${encodeURIComponent(service.url)}`);
  page.cdp = await context.newCDPSession(page);
  await playClassic(page);
  let refused = null;
  while (refused === null) {
    const posts = await (await fetch(service.url + '/api/v1/posts')).json();
    if (posts.posts.length >= 1) refused = Date.now();
    else await page.waitForTimeout(50);
  }
  await waitFor(page, (s) => s.scores.listed === 1 && s.scores.queued === 0, 'the game was not listed', 30000);
  const waited = (Date.now() - refused) / 1000;
  assert.ok(waited > 2.5 && waited < 15, `listed ${waited.toFixed(2)} s after the 429`);
  await context.close();
  await service.stop();
});
