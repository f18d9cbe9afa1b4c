// After one visit the game starts and plays with the network off, and a new
// build takes the old one's place at the next visit.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, test} from 'node:test';

import {
  button, offlineReady, openGame, scoresService, screenPoint, servedGame, site, snapshot, tap, waitForFirstFrame,
  waitForScene,
} from './support.mjs';

let copy;
const game = servedGame({
  root: () => {
    // A copy of the site, so that a "new build" can be put in its place.
    copy = fs.mkdtempSync(path.join(os.tmpdir(), 'huemunch-site-'));
    fs.cpSync(site, copy, {recursive: true});
    return copy;
  },
});
after(() => copy && fs.rmSync(copy, {recursive: true, force: true}));

test('with the network off, a reload plays; a new build replaces the cached one', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}, hasTouch: true});
  const page = await openGame(context, game.server.url, '?frame=960x640');
  const first = await page.evaluate(() => window.HueMunch.stats.build);
  await offlineReady(page);

  // The leaderboards' service on the page's own origin: its answers are
  // never kept, so each read sees the board as it is now, and with the
  // network off there is none to be had (the game then says so).
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'the worker runs the page');
  const read = () => page.evaluate(() => fetch('/api/v1/boards/2?top=10')
    .then((r) => (r.ok ? r.json().then((b) => `${b.total} on the board`) : `status ${r.status}`), () => 'no connection'));
  assert.equal(await read(), '0 on the board');
  // A game listed by the operator meanwhile, which the service takes up
  // within half a second.
  execFileSync(scoresService, ['admin', 'import', '--db', game.server.db], {input: JSON.stringify(
    {game: crypto.randomUUID(), player: crypto.randomUUID(), mode: 2, score: 12, at: new Date().toISOString().replace(/\.\d+Z$/, 'Z')}) + '\n'});
  const deadline = Date.now() + 5000;
  while ((await read()) !== '1 on the board' && Date.now() < deadline) await page.waitForTimeout(100);
  assert.equal(await read(), '1 on the board', 'a board read anew');

  await context.setOffline(true);
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await read(), 'no connection', 'no kept board answer offline');
  const menu = await waitForScene(page, 'MainMenuScene');
  const play = screenPoint(menu, button(menu, 'play.png'));
  await tap(page, play.x, play.y);
  await waitForScene(page, 'MainPlayScene');
  await context.setOffline(false);

  // A new build: the same files under a new build id.
  const next = 'feedfacecafe';
  for (const name of ['index.html', 'sw.js']) {
    const file = path.join(copy, name);
    fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replaceAll(first, next));
    // The build writes its compressed copies anew; the old ones go.
    for (const suffix of ['.br', '.gz']) fs.rmSync(file + suffix, {force: true});
  }
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await page.evaluate(() => window.HueMunch.stats.build), next);
  await offlineReady(page);

  await context.setOffline(true);
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await page.evaluate(() => window.HueMunch.stats.build), next);
  const t0 = (await snapshot(page)).time;
  await page.waitForTimeout(300);
  assert.ok((await snapshot(page)).time > t0);
  await context.close();
});

test('the worker keeps what the page already fetched: no file of the build goes down the line twice', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  const before = (await game.server.requests()).length;
  const page = await openGame(context, game.server.url);
  await offlineReady(page);
  // Sent whole (a 304 sends none of it again).
  const times = new Map();
  for (const r of (await game.server.requests()).slice(before).filter((r) => r.status === 200))
    times.set(r.path, (times.get(r.path) ?? 0) + 1);
  const again = [...times].filter(([p, n]) => n > 1 && p !== '/sw.js').map(([p, n]) => `${p} ${n} times`);
  assert.deepEqual(again, [], 'sent more than once');
  for (const f of ['/huemunch.wasm', '/huemunch-text.wasm', '/hd1.json', '/hd1/pBackground.png', '/hd1/classic.png',
                   '/fonts.data', '/sounds.data'])
    assert.equal(times.get(f), 1, f);
  await context.close();
});

test('after one visit at one size, the game starts offline at others, whatever their pictures', async () => {
  // A 20:9 phone: in a tab with the browser's bars (915x356), then
  // installed, full screen (915x412, another picture folder), then a tablet.
  const context = await game.browser.newContext(
      {viewport: {width: 915, height: 356}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true});
  const page = await openGame(context, game.server.url);
  const first = await page.evaluate(() => window.HueMunch.stats.folder);
  await offlineReady(page, ['sd', 'hd1', 'hd2']);

  await context.setOffline(true);
  const folders = [first];
  for (const viewport of [{width: 915, height: 412}, {width: 1280, height: 800}]) {
    await page.setViewportSize(viewport);
    await page.reload();
    await waitForFirstFrame(page);
    const menu = await waitForScene(page, 'MainMenuScene');
    folders.push(menu.view.folder);
    // The next screen's pictures come out of the kept package.
    const play = screenPoint(menu, button(menu, 'play.png'));
    await tap(page, play.x, play.y);
    await waitForScene(page, 'MainPlayScene');
    assert.deepEqual(page.lines.filter((l) => /could not|pageerror|missing/.test(l)), []);
  }
  assert.deepEqual(folders, ['hd1', 'hd2', 'hd2']);
  await context.close();
});

test('a player who saves data keeps only the pictures of the size played at', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  await context.addInitScript(() => {
    if (navigator.connection) Object.defineProperty(navigator.connection, 'saveData', {get: () => true});
  });
  const page = await openGame(context, game.server.url, '?frame=960x640');
  await offlineReady(page);
  const kept = await page.evaluate(() => window.HueMunch.stats.kept.map((f) => f.replace(/\?.*$/, '')));
  assert.deepEqual(kept.filter((f) => /^(sd|hd1|hd2)[./]/.test(f) && !f.startsWith('hd1/')), ['hd1.json']);
  assert.ok(kept.includes('hd1/pBackground.png') && kept.includes('hd1/pngs/L-1-fire-1.png'), 'its pictures one by one');
  await context.close();
});
