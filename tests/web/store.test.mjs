// Progress kept in the browser's localStorage: across reloads, between tabs,
// and past a value that someone damaged.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {nodes, openGame, servedGame, snapshot, waitForScene} from './support.mjs';

const game = servedGame();

const levelButtons = (snap) => [...nodes(snap.root)].filter((n) => n.kind === 'button' && n.picture === 'Levelbtn.png');

test('level 1 completed by the built-in player opens level 2 after a reload, and in another tab', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  const other = await openGame(context, game.server.url, '?frame=960x640');
  assert.equal((await snapshot(other)).store.level_explored, 0);

  const page = await openGame(context, game.server.url,
      '?frame=960x640&scene=GamePlayScene&mode=1&level=1&autoplay');
  await page.waitForFunction(() => window.HueMunch.snapshot().store.level_explored >= 2, null,
      {timeout: 90000, polling: 500});
  assert.equal(await page.evaluate(() => localStorage.getItem('huemunch:level_explored')), '2');
  // The other tab reads what this one wrote.
  assert.equal((await snapshot(other)).store.level_explored, 2);

  await page.goto(game.server.url + '?frame=960x640&scene=LevelScene');
  const levels = levelButtons(await waitForScene(page, 'LevelScene'));
  assert.deepEqual(levels.slice(0, 3).map((b) => b.enabled), [true, true, false]);
  await context.close();
});

test('a damaged stored value is kept aside, reads 0 and does not stop the game', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  const page = await openGame(context, game.server.url, '?frame=960x640');
  await page.evaluate(() => {
    localStorage.setItem('huemunch:high_score', 'lots');
    localStorage.setItem('huemunch:casual_high_score', '12abc');
    localStorage.setItem('huemunch:level_explored', '3');
  });
  await page.reload();
  const snap = await waitForScene(page, 'MainMenuScene');
  assert.deepEqual(snap.store, {high_score: 0, classic_high_score: 0, casual_high_score: 0, level_explored: 3});
  const kept = await page.evaluate(() => ({
    high: localStorage.getItem('huemunch:high_score'),
    aside: localStorage.getItem('huemunch-damaged:high_score'),
    casualAside: localStorage.getItem('huemunch-damaged:casual_high_score'),
  }));
  assert.deepEqual(kept, {high: null, aside: 'lots', casualAside: '12abc'});
  assert.ok(page.lines.some((l) => l.includes('"huemunch:high_score"') && l.includes('reading 0')), page.lines.join('\n'));

  // The game plays on.
  await page.goto(game.server.url + '?frame=960x640&scene=LevelScene');
  const levels = levelButtons(await waitForScene(page, 'LevelScene'));
  assert.deepEqual(levels.slice(0, 4).map((b) => b.enabled), [true, true, true, false]);
  await context.close();
});
