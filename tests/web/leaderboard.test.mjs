// The leaderboards on the page, on a phone: a Classic game played by touch is
// sent to the scores service and the score panel says where it went within a
// second; the player finds their row on the board; with the service gone the
// kept board shows and a new game waits; once it is back the game goes out.
// Offline, the game waits, and goes within 2 s of the page hearing `online`.
// Each board line comes from what the browser met. And the Android app's page,
// served by the app's own request handler, reaches the service it was built
// with and nothing else.
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, test} from 'node:test';

import {button, listeningOn, nativeGame, nodes, openGame, screenPoint, servedGame, setHidden, site, snapshot, tap, waitForScene} from './support.mjs';

const source = process.env.HUEMUNCH_SOURCE_DIR ?? path.resolve('.');
const game = servedGame();
const phone = {viewport: {width: 844, height: 390}, deviceScaleFactor: 2, hasTouch: true, isMobile: true};

// The stand-in service on loopback, allowing these origins to call it.
const services = [];
async function startService(origins, port = 0, extra = []) {
  const args = [path.join(source, 'tests', 'support', 'scores_standin.py'), '--port', String(port), ...extra];
  for (const origin of origins) args.push('--origin', origin);
  return started(spawn('python3', args, {stdio: ['ignore', 'pipe', 'inherit']}));
}
async function started(child) {
  services.push(child);
  const url = await listeningOn(child, 'the service');
  return {url, child, stop: () => new Promise((resolve) => { child.once('exit', resolve); child.kill(); })};
}
after(() => services.forEach((child) => child.kill()));

const texts = (snap) => [...nodes(snap.root)].map((n) => n.text).filter((t) => t);
// The board's texts without its tabs.
const tabs = ['Today', 'This week', 'All time'];
const rows = (snap) => texts(snap).filter((t) => !tabs.includes(t));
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
  over.seenAt = Date.now();
  await page.cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  return over;
}
// The score panel's line about the game (the third text), once it passes `test`.
async function fateLine(page, test, what, timeout = 20000) {
  return (await waitFor(page, (s) => s.scene === 'GameOverPanel' && test(texts(s)[2] ?? ''), what, timeout));
}
async function openClassicBoard(page, from) {
  await tapButton(page, from, 'Mainmenu.png');
  const menu = await waitForScene(page, 'MainMenuScene');
  await tapButton(page, menu, 'Leaderboard.png');
  const picker = await waitForScene(page, 'LeaderBoardMainPlay');
  await tapButton(page, picker, 'classic.png');
  return waitForScene(page, 'LeaderboardPanel');
}

test('on a phone: a Classic game by touch is listed and its panel says so; offline the kept board shows; back online the queued game goes out', async (t) => {
  const origin = new URL(game.server.url).origin;
  const service = await startService([origin]);
  const port = new URL(service.url).port;
  const context = await game.browser.newContext(phone);
  let page = await openGame(context, game.server.url, `?scene=ClassicPlay&mode=2&scores=${encodeURIComponent(service.url)}`);
  page.cdp = await context.newCDPSession(page);
  const over = await playClassic(page);
  const score = over.state.classicLocalScore;
  // What became of the game, on the panel within a second of its opening.
  await fateLine(page, (t) => t.startsWith('Listed'), 'the panel did not say the game was listed', 5000);
  const took = Date.now() - over.seenAt;
  assert.ok(took < 1000, `the game's fate took ${took} ms to show`);
  t.diagnostic(`the game's fate showed ${took} ms after the score panel`);
  // Then, the board read, the player's place of how many.
  const listed = await fateLine(page, (t) => t === 'Listed: 1st of 1 \u2014 Classic, all time', 'no place on the board');
  await waitFor(page, (s) => s.scores.listed === 1 && s.scores.queued === 0, 'the game was not listed');

  // A tap on the line opens the Classic board, which names the player once.
  const line = [...nodes(listed.root)].find((n) => n.text === texts(listed)[2]);
  const at = screenPoint(listed, line);
  await tap(page, at.x, at.y + 4);
  await waitForScene(page, 'LeaderboardPanel');
  const board = await waitFor(page, (s) => rows(s).includes('1.'), 'the board did not come');
  const shown = rows(board);
  assert.deepEqual(shown.slice(0, 2), ['Classic', '1.']);
  assert.equal(shown[3], String(score));
  assert.equal(shown.at(-1), 'You play as ' + shown[2]);
  assert.deepEqual(texts(board).slice(1, 4), tabs);
  const own = [...nodes(board.root)].find((n) => n.text === '1.');
  assert.deepEqual(own.color, [214, 110, 24], 'the player\'s own row stands out');
  await page.close();

  // The service gone: the kept board, with its date; a new game waits.
  await service.stop();
  page = await openGame(context, game.server.url, `?scene=ClassicPlay&mode=2&scores=${encodeURIComponent(service.url)}`);
  page.cdp = await context.newCDPSession(page);
  const second = await playClassic(page);
  await fateLine(page, (t) => t.startsWith('Waiting for a connection'), 'the panel did not say the game waits');
  await waitFor(page, (s) => s.scores.queued === 1, 'the game was not queued');
  await openClassicBoard(page, second);
  const down = await waitFor(page, (s) => texts(s).some((t) => t.startsWith('Server down')), 'no server-down line');
  assert.match(texts(down).at(-1), /^Server down: the board as of \d{4}-\d\d-\d\d \d\d:\d\d$/);
  assert.equal(rows(down)[3], String(score));

  // Back on the same port: the waiting game goes out at the next try.
  const back = await startService([origin], port);
  await waitFor(page, (s) => s.scores.queued === 0 && s.scores.listed === 1, 'the queued game did not go out', 30000);
  const posts = await (await fetch(back.url + '/api/v1/posts')).json();
  assert.equal(posts.posts.length, 1);
  await context.close();
});

test('offline a game waits; within 2 s of the page hearing `online` it goes out', async (t) => {
  const origin = new URL(game.server.url).origin;
  const service = await startService([origin]);
  const context = await game.browser.newContext(phone);
  const page = await openGame(context, game.server.url, `?scene=ClassicPlay&mode=2&scores=${encodeURIComponent(service.url)}`);
  page.cdp = await context.newCDPSession(page);
  const failed = [];
  page.on('requestfailed', (r) => { if (r.method() === 'POST') failed.push(Date.now()); });
  await context.setOffline(true);
  await playClassic(page);
  await fateLine(page, (t) => t.startsWith('Waiting for a connection'), 'the panel did not say the game waits');
  // Four tries, 1, 2 and 4 s apart: the next would be 8 s after the last.
  const until = Date.now() + 20000;
  while (failed.length < 4 && Date.now() < until) await page.waitForTimeout(50);
  assert.ok(failed.length >= 4, `${failed.length} tries while offline`);
  const online = Date.now();
  await context.setOffline(false);
  await fateLine(page, (t) => t.startsWith('Listed'), 'the game did not go out once online', 10000);
  const took = Date.now() - online;
  assert.ok(took < 2000, `the game went out ${took} ms after \`online\` (the next try was due ${8000 - (online - failed.at(-1))} ms later)`);
  t.diagnostic(`listed ${took} ms after \`online\`; the next try would have been ${8000 - (online - failed.at(-1))} ms later`);
  await context.close();
  await service.stop();
});

// A phone coming back to the game may have a connection again: the page shown
// again sends what waits at once, without waiting out the pause.
test('a game waiting for a service that was down goes out as soon as the page is shown again', async (t) => {
  const origin = new URL(game.server.url).origin;
  const gone = await startService([origin]);
  const port = new URL(gone.url).port;
  await gone.stop();
  const context = await game.browser.newContext(phone);
  const page = await openGame(context, game.server.url, `?scene=ClassicPlay&mode=2&scores=${encodeURIComponent(gone.url)}`);
  page.cdp = await context.newCDPSession(page);
  const failed = [];
  page.on('requestfailed', (r) => { if (r.method() === 'POST') failed.push(Date.now()); });
  await playClassic(page);
  const until = Date.now() + 20000;
  while (failed.length < 4 && Date.now() < until) await page.waitForTimeout(50);
  assert.ok(failed.length >= 4, `${failed.length} tries with the service down`);
  const back = await startService([origin], port);
  await setHidden(page, true);
  const shown = Date.now();
  await setHidden(page, false);
  await fateLine(page, (t) => t.startsWith('Listed'), 'the game did not go out when the page was shown', 10000);
  const took = Date.now() - shown;
  assert.ok(took < 2000, `the game went out ${took} ms after the page was shown again`);
  t.diagnostic(`listed ${took} ms after the page was shown; the next try would have been ${8000 - (shown - failed.at(-1))} ms later`);
  await context.close();
  await back.stop();
});

// Each way a board can fail to come, as the browser meets it, says its own
// line (a page always has a service: its own origin when none is named).
test('each board line: offline, server down, refused and busy', async () => {
  const origin = new URL(game.server.url).origin;
  const allowing = await startService([origin]);
  const refusing = await startService([]);  // allows no page's origin
  const gone = await startService([origin]);
  await gone.stop();
  const cases = [
    {what: 'offline', scores: allowing.url, offline: true, line: /^No connection$/},
    {what: 'server down', scores: gone.url, line: /^Server down$/},
    {what: 'refused by the service (CORS)', scores: refusing.url, line: /^This game can't reach its leaderboard server$/},
    {what: 'busy (429)', scores: allowing.url, busy: true, line: /^Busy: try again in (1[0-7]|[1-9]) s$/},
  ];
  for (const c of cases) {
    const context = await game.browser.newContext(phone);
    if (c.busy) {
      await context.route(`${c.scores}/api/v1/boards/**`, (route) => route.fulfill({
        status: 429, contentType: 'application/json', body: '{"error": "too many board reads"}',
        headers: {'Retry-After': '17', 'Access-Control-Allow-Origin': origin, 'Access-Control-Expose-Headers': 'Retry-After'},
      }));
    }
    const query = `?scene=LeaderboardPanel&mode=2${c.scores ? '&scores=' + encodeURIComponent(c.scores) : ''}`;
    const page = await openGame(context, game.server.url, query);
    if (c.offline) {
      // Offline once the page is in; a tap on a tab asks for another board.
      const first = await waitFor(page, (s) => rows(s).at(-1) === 'No games on this board yet', 'no board');
      await context.setOffline(true);
      const today = [...nodes(first.root)].find((n) => n.text === 'Today');
      const at = screenPoint(first, today);
      await tap(page, at.x + 10, at.y + 6);
    }
    const snap = await waitFor(page, (s) => c.line.test(texts(s).at(-1)), `${c.what}: no line like ${c.line}`);
    assert.match(texts(snap).at(-1), c.line, c.what);
    await context.close();
  }
  await allowing.stop();
  await refusing.stop();
});

// The Android app's page, served as the app serves it: for every request the
// page makes, the activity's own request handler (run on a JVM beside the
// test) says what becomes of it. The package is built with --scores naming a
// real service on loopback; the page's games reach it, and a foreign origin
// is still refused.
test('the Android app\'s own request handler lets the page reach its service and nothing else', async () => {
  const appOrigin = 'https://appassets.androidplatform.net';
  const scoresExe = path.join(path.dirname(nativeGame), 'huemunch-scores');
  const work = fs.mkdtempSync(path.join(path.dirname(site), 'app-handler-'));
  let service;
  if (fs.existsSync(scoresExe)) {
    service = await started(spawn(scoresExe, ['--listen', '127.0.0.1:0', '--db', `sqlite:${work}/scores.sqlite3`,
      '--game', nativeGame, '--resources', path.join(path.dirname(nativeGame), 'resources'),
      '--origin', appOrigin], {stdio: ['ignore', 'pipe', 'inherit']}));
  } else {
    service = await startService([appOrigin]);
  }
  // The package, built once with the service; its handler's classes, run here.
  const out = path.join(work, 'android');
  execFileSync('bash', [path.join(source, 'tools', 'android-apk.sh'), '--scores', service.url, site, out],
      {stdio: ['ignore', 'ignore', 'inherit']});
  const classes = path.join(out, 'work', 'classes');
  const stubs = path.join(out, 'work', 'android.jar');
  execFileSync('javac', ['-Xlint:all', '-Werror', '--release', '17', '-cp', `${classes}:${stubs}`, '-d', path.join(work, 'host'),
    path.join(source, 'tests', 'android', 'AppHandlerHost.java')]);
  const named = /android:value\(0x01010024\)="([^"]*)"/.exec(execFileSync('aapt2',
      ['dump', 'xmltree', '--file', 'AndroidManifest.xml', path.join(out, 'HueMunch.apk')], {encoding: 'utf8'}))[1];
  assert.equal(named, service.url, 'the package names the service');
  const host = await started(spawn('java', ['-cp', `${path.join(work, 'host')}:${classes}:${stubs}`,
    'org.huemunch.AppHandlerHost', named], {stdio: ['ignore', 'pipe', 'inherit']}));

  const answers = [];
  const context = await game.browser.newContext(phone);
  await context.addInitScript(() => {
    window.HueMunchAndroid = {showAd() {}, hideAd() {}, gameEnded() {}, buzz() {}};
  });
  await context.route('**/*', async (route) => {
    const url = route.request().url();
    const answer = await (await fetch(`${host.url}/answer?url=${encodeURIComponent(url)}`)).json();
    answers.push({url, ...answer});
    // The WebView's own network stack makes the requests the handler lets
    // through; here the test's does (a page of a public origin may not call
    // loopback itself).
    if (answer.network) return route.fulfill({response: await route.fetch()});
    if (!answer.asset) return route.fulfill({status: answer.status, body: ''});
    const file = path.join(site, answer.asset);
    if (!fs.existsSync(file)) return route.fulfill({status: 404, body: ''});
    return route.fulfill({status: 200, contentType: answer.type, headers: {'Cache-Control': 'no-cache'},
      body: fs.readFileSync(file)});
  });
  const page = await openGame(context, appOrigin + '/index.html',
      `?scene=ClassicPlay&mode=2&scores=${encodeURIComponent(named)}`);
  page.cdp = await context.newCDPSession(page);
  await playClassic(page);
  await fateLine(page, (t) => t.startsWith('Listed'), `the app's game was not listed (${JSON.stringify(answers.filter((a) => !a.asset))}, ${page.lines.slice(-5)})`, 30000);
  assert.ok(answers.some((a) => a.network && a.url.startsWith(service.url + '/api/v1/games')), 'no game went to the service');

  // Anything else off the app is refused: another origin, the service's host on another port.
  const other = new URL(service.url);
  other.port = String(Number(other.port) + 1);
  for (const url of ['https://example.com/track', other.origin + '/api/v1/games']) {
    const got = await page.evaluate((u) => fetch(u).then((r) => r.status, () => 'refused'), url);
    assert.ok(got === 403 || got === 'refused', `${url}: ${got}`);
    assert.equal(answers.find((a) => a.url.startsWith(url))?.status, 403, url);
  }
  await context.close();
  fs.rmSync(work, {recursive: true, force: true});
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

// A browser whose store stops taking writes (full of other things, or site
// data blocked after a visit): the game keeps what it must in memory, and
// still plays as the same player and sends the games the last visit queued.
test('a store that refuses writes: the same player, and the game the last visit queued goes out', async () => {
  const origin = new URL(game.server.url).origin;
  const service = await startService([origin]);
  const context = await game.browser.newContext(phone);
  const player = 'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa';
  const seed = await context.newPage();
  await seed.goto(game.server.url + 'manifest.webmanifest');
  await seed.evaluate((player) => {
    localStorage.setItem('huemunch-text:scores_player', player);
    localStorage.setItem('huemunch-outbox:queued-before', '1\n' + JSON.stringify(
        {game: 'queued-before', player, mode: 2, score: 3, rules: 'x', record: '# a game\n'}));
  }, player);
  await seed.close();
  await context.addInitScript(() => {
    Storage.prototype.setItem = function () {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
  });
  const page = await openGame(context, game.server.url, `?scene=ClassicPlay&mode=2&scores=${encodeURIComponent(service.url)}`);
  page.cdp = await context.newCDPSession(page);
  await playClassic(page);
  await waitFor(page, (s) => s.scores.listed === 2 && s.scores.queued === 0, 'the two games were not listed');
  const posts = await (await fetch(service.url + '/api/v1/posts')).json();
  assert.deepEqual(posts.games.map((g) => g.player), [player, player]);
  assert.ok(posts.posts.includes('queued-before'));
  await context.close();
  await service.stop();
});
