// A browser whose storage is full (or refuses writes), or that refuses it
// altogether (a private window, blocked site data): the game keeps its
// progress in memory for the session and says so once.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {openGame, servedGame, snapshot} from './support.mjs';

const game = servedGame();

test('full storage: progress is kept for the session, said once', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  await context.addInitScript(() => {
    Storage.prototype.setItem = function () {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
  });
  const page = await openGame(context, game.server.url,
      '?frame=960x640&scene=GamePlayScene&mode=1&level=1&autoplay');
  await page.waitForFunction(() => window.HueMunch.snapshot().store.level_explored >= 2, null,
      {timeout: 90000, polling: 500});
  assert.equal(await page.evaluate(() => localStorage.length), 0);
  const said = page.lines.filter((l) => l.includes('in memory for this session'));
  assert.equal(said.length, 1, page.lines.join('\n'));
  assert.equal((await snapshot(page)).scene, 'GamePlayScene');
  await context.close();
});

test('storage refused outright: the setting is kept for the session, said once, nothing breaks', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  await context.addInitScript(() => {
    Object.defineProperty(window, 'localStorage', {
      get() { throw new DOMException('The operation is insecure.', 'SecurityError'); },
    });
  });
  const page = await openGame(context, game.server.url, '?frame=960x640');
  await page.keyboard.press('KeyM');  // sound off: a stored setting
  await page.waitForFunction(() => window.HueMunch.snapshot().settings.sound_off === 1, null, {timeout: 5000});
  assert.deepEqual((await context.storageState()).origins.flatMap((o) => o.localStorage), []);
  const said = page.lines.filter((l) => l.includes('in memory for this session'));
  assert.equal(said.length, 1, page.lines.join('\n'));
  assert.deepEqual(page.lines.filter((l) => l.startsWith('pageerror')), []);
  await context.close();
});
