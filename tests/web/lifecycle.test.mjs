// The page's life: Back ends the game and the page offers to start it again;
// a hidden page pauses play; the host calls reach the console or the app.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  button, candies, monster, openGame, screenPoint, servedGame, setHidden, snapshot, tap, touch, waitForFirstFrame,
  waitForScene,
} from './support.mjs';

const game = servedGame();

test('Escape ends the game with the advert hidden; the button starts it again', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}, hasTouch: true});
  const page = await openGame(context, game.server.url, '?frame=960x640');
  // A touch beside the menu's buttons asks the host for an advert.
  await tap(page, 60, 60);
  await page.waitForTimeout(100);
  // Once: the mouse events the browser makes up from the touch are not a
  // second touch.
  assert.equal(page.lines.filter((l) => l === 'host: showAd').length, 1, page.lines.join('\n'));

  await page.keyboard.press('Escape');
  await page.locator('#notice').waitFor({state: 'visible'});
  assert.equal(await page.locator('#notice-text').textContent(), 'The game has ended.');
  assert.ok(page.lines.includes('host: hideAd'));
  assert.equal(await page.evaluate(() => window.HueMunch.ended), true);

  await page.locator('#notice-button').click();
  await waitForFirstFrame(page);
  const again = await waitForScene(page, 'MainMenuScene');
  assert.equal(again.scene, 'MainMenuScene');
  assert.equal(await page.locator('#notice').isVisible(), false);
  await context.close();
});

test('a hidden page stops play and a shown one goes on', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  const page = await openGame(context, game.server.url, '?frame=960x640&scene=ClassicPlay&mode=2');
  await page.waitForTimeout(2500);  // a few candies on their way
  await setHidden(page, true);
  const hidden = await snapshot(page);
  assert.equal(hidden.paused, true);
  assert.notEqual(candies(hidden), '[]');
  await page.waitForTimeout(500);
  const stillHidden = await snapshot(page);
  assert.equal(candies(stillHidden), candies(hidden), 'candies moved while hidden');

  await setHidden(page, false);
  await page.waitForTimeout(500);
  const shown = await snapshot(page);
  assert.equal(shown.paused, false);
  assert.notEqual(candies(shown), candies(hidden), 'candies stood still after coming back');

  // pagehide counts as leaving too, and the host's own calls do the same.
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: true})));
  assert.equal((await snapshot(page)).paused, true);
  await page.evaluate(() => window.HueMunch.foreground());
  assert.equal((await snapshot(page)).paused, false);
  await context.close();
});

test('inside the Android app: the host calls go to the app, and no service worker', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}, hasTouch: true});
  await context.addInitScript(() => {
    window.appCalls = [];
    window.HueMunchAndroid = {
      showAd: () => window.appCalls.push('showAd'),
      hideAd: () => window.appCalls.push('hideAd'),
      gameEnded: () => window.appCalls.push('gameEnded'),
    };
  });
  const page = await openGame(context, game.server.url, '?frame=960x640');
  await tap(page, 60, 60);
  await page.waitForTimeout(100);
  await page.evaluate(() => window.HueMunch.background());
  assert.equal((await snapshot(page)).paused, true);
  await page.evaluate(() => window.HueMunch.foreground());
  await page.evaluate(() => window.HueMunch.back());
  await page.waitForFunction(() => window.HueMunch.ended);
  assert.deepEqual(await page.evaluate(() => window.appCalls), ['showAd', 'hideAd', 'gameEnded']);
  assert.equal(await page.locator('#notice').isVisible(), false);
  assert.equal(page.lines.some((l) => l.startsWith('host:')), false);
  assert.equal(await page.evaluate(() => navigator.serviceWorker.getRegistrations().then((r) => r.length)), 0);
  await context.close();
});

// A thumb resting on Play when the phone takes the screen (a call, the home
// button): the page hidden, or the Android app's own background call. Once
// back, Play is up, the finger's late lift presses nothing, and every button
// on the way through the score picker and panel and back to Play answers;
// on a play field the monster lets go of the finger's colour.
for (const [way, leave, comeBack] of [
  ['the page hidden', (page) => setHidden(page, true), (page) => setHidden(page, false)],
  ['the app in the background', (page) => page.evaluate(() => window.HueMunch.background()),
    (page) => page.evaluate(() => window.HueMunch.foreground())],
]) {
  test(`a finger held on Play through ${way} leaves every button working, on a phone`, async () => {
    const context = await game.browser.newContext(
        {viewport: {width: 915, height: 412}, deviceScaleFactor: 1, isMobile: true, hasTouch: true});
    const page = await openGame(context, game.server.url, '');
    const pressOn = async (scene, picture, next) => {
      const snap = await waitForScene(page, scene);
      const at = screenPoint(snap, button(snap, picture));
      await tap(page, at.x, at.y);
      return waitForScene(page, next);
    };
    const menu = await waitForScene(page, 'MainMenuScene');
    const play = screenPoint(menu, button(menu, 'play.png'));
    await touch(page, 'down', [{...play, id: 1}]);
    await page.waitForTimeout(100);
    await leave(page);
    await page.waitForTimeout(100);
    await comeBack(page);
    await page.waitForTimeout(100);
    await touch(page, 'up', [{...play, id: 1}]);
    await page.waitForTimeout(100);
    assert.equal((await snapshot(page)).scene, 'MainMenuScene', 'the taken finger pressed Play');

    await pressOn('MainMenuScene', 'scores.png', 'ScoresMainPlay');
    await pressOn('ScoresMainPlay', 'classic.png', 'GameOverPanel');
    await pressOn('GameOverPanel', 'Mainmenu.png', 'MainMenuScene');
    await pressOn('MainMenuScene', 'play.png', 'MainPlayScene');
    await pressOn('MainPlayScene', 'classic.png', 'FirstScreen');
    const field = await pressOn('FirstScreen', 'continue.png', 'ClassicPlay');

    const right = screenPoint(field, monster(field));
    await touch(page, 'down', [{x: right.x + 200, y: right.y, id: 2}]);
    await page.waitForTimeout(100);
    assert.equal(monster(await snapshot(page)).picture, 'monster-3.png');
    await leave(page);
    await comeBack(page);
    await page.waitForTimeout(100);
    assert.equal(monster(await snapshot(page)).picture, 'monster-1.png', 'the monster kept the taken finger\'s colour');
    await context.close();
  });
}
