// What a phone adds: a notch that the frame keeps out of, and a buzz on a
// miss that the sound-off setting silences too.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {button, openGame, screenPoint, servedGame, tap, waitForFirstFrame, waitForScene} from './support.mjs';

const game = servedGame();

test('a notch: the frame stays inside the safe area, and touches land where it shows things', async () => {
  const context = await game.browser.newContext(
      {viewport: {width: 915, height: 412}, deviceScaleFactor: 1, isMobile: true, hasTouch: true});
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: {left: 40, bottom: 20}});
  await page.goto(game.server.url);
  await waitForFirstFrame(page);
  const menu = await waitForScene(page, 'MainMenuScene');
  // 875 x 392 inside the insets; the widest frame there is 696 x 392, centred in it.
  assert.deepEqual({frame: menu.view.frame, origin: menu.view.frameOrigin}, {frame: [696, 392], origin: [129, 0]},
      'no override of the safe area in this browser?');
  const play = screenPoint(menu, button(menu, 'play.png'));
  await tap(page, play.x, play.y);
  await waitForScene(page, 'MainPlayScene');
  await context.close();
});

// Plays Quick Run without a finger (the monster stays green) until the first
// miss's bomb shows; returns the vibrations asked for by then.
async function vibrationsAtFirstMiss(page) {
  await page.waitForFunction(() => {
    const stack = [window.HueMunch.snapshot().root];
    while (stack.length) {
      const n = stack.pop();
      if (/bomb_blast/.test(n.picture ?? '')) return true;
      stack.push(...(n.children ?? []));
    }
    return false;
  }, null, {timeout: 60000, polling: 20});
  await page.waitForTimeout(100);
  return page.evaluate(() => window.vibrations);
}

test('a miss buzzes the phone, unless the sound is off (?mute, or the M key)', async () => {
  for (const {name, query, before, buzzes} of [
    {name: 'sound on', query: '', buzzes: [60]},
    {name: '?mute', query: '&mute', buzzes: []},
    {name: 'the M key', query: '', before: (page) => page.keyboard.press('KeyM'), buzzes: []},
  ]) {
    const context = await game.browser.newContext({viewport: {width: 960, height: 640}, hasTouch: true});
    await context.addInitScript(() => {
      window.vibrations = [];
      navigator.vibrate = (pattern) => {
        window.vibrations.push(pattern);
        return true;
      };
    });
    const page = await openGame(context, game.server.url, '?frame=960x640&scene=GamePlayScene' + query);
    if (before) await before(page);
    assert.deepEqual(await vibrationsAtFirstMiss(page), buzzes, name);
    await context.close();
  }
});
