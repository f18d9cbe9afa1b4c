// A browser whose storage is full, or refuses it altogether (a private
// window, blocked site data): the game keeps its progress in memory for the
// session and says so once.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {openGame, servedGame, snapshot} from './support.mjs';

const game = servedGame();

for (const {name, refuse} of [
  {
    name: 'full storage (and private windows that take nothing)',
    refuse: () => {
      Storage.prototype.setItem = function () {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    },
  },
  {
    name: 'storage refused outright',
    refuse: () => {
      Object.defineProperty(window, 'localStorage', {
        get() { throw new DOMException('The operation is insecure.', 'SecurityError'); },
      });
    },
  },
]) {
  test(`${name}: progress is kept for the session, said once`, async () => {
    const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
    await context.addInitScript(refuse);
    const page = await openGame(context, game.server.url,
        '?frame=960x640&scene=GamePlayScene&mode=1&level=1&autoplay');
    await page.waitForFunction(() => window.HueMunch.snapshot().store.level_explored >= 2, null,
        {timeout: 90000, polling: 500});
    const stored = (await context.storageState()).origins.flatMap((o) => o.localStorage);
    assert.deepEqual(stored, []);
    const said = page.lines.filter((l) => l.includes('in memory for this session'));
    assert.equal(said.length, 1, page.lines.join('\n'));
    assert.deepEqual(page.lines.filter((l) => l.startsWith('pageerror')), []);
    assert.equal((await snapshot(page)).scene, 'GamePlayScene');
    await context.close();
  });
}
