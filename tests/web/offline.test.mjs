// After one visit the game starts and plays with the network off, and a new
// build takes the old one's place at the next visit.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, test} from 'node:test';

import {
  button, offlineReady, openGame, screenPoint, servedGame, site, snapshot, tap, waitForFirstFrame, waitForScene,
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

  await context.setOffline(true);
  await page.reload();
  await waitForFirstFrame(page);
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
