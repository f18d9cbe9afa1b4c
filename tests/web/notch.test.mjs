// A phone's notch and home bar: the page loads the pictures the game asks
// for (one rule, from the frame inside the safe insets), follows the insets
// when the phone is turned over, and offline plays with the one folder a
// player who saves data kept.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  button, nativeSnapshots, offlineReady, openGame, screenPoint, servedGame, snapshot, tap, waitForFirstFrame,
  waitForScene,
} from './support.mjs';

const game = servedGame();

async function phoneWithInsets(viewport, deviceScaleFactor, insets) {
  const context = await game.browser.newContext({viewport, deviceScaleFactor, isMobile: true, hasTouch: true});
  const page = await context.newPage();
  page.lines = [];
  page.on('console', (m) => page.lines.push(m.text()));
  page.cdp = await context.newCDPSession(page);
  await page.cdp.send('Emulation.setSafeAreaInsetsOverride', {insets});
  await page.goto(game.server.url);
  await waitForFirstFrame(page);
  return {context, page};
}

const trouble = (page) => page.lines.filter((l) => /missing picture|could not|pageerror/.test(l));

test('a notch or a home bar: the page loads the folder the game draws from, and Play works', async () => {
  for (const c of [
    // 1920 x 1080 canvas, 1800 x 1020 inside the insets: hd1, not the canvas's hd2.
    {name: '16:9 at DPR 3, insets left 40 and bottom 20', viewport: {width: 640, height: 360}, dpr: 3,
      insets: {left: 40, bottom: 20}, frame: [1800, 1020], folder: 'hd1'},
    // 2402 x 1082 canvas, 2402 x 1019 inside the home bar: a 1811 x 1019 frame.
    {name: '20:9 at DPR 2.625, a 24 px home bar', viewport: {width: 915, height: 412}, dpr: 2.625,
      insets: {bottom: 24}, frame: [1811, 1019], folder: 'hd1'},
    {name: 'the same without insets', viewport: {width: 915, height: 412}, dpr: 2.625, insets: {},
      frame: [1923, 1082], folder: 'hd2'},
  ]) {
    const {context, page} = await phoneWithInsets(c.viewport, c.dpr, c.insets);
    const menu = await waitForScene(page, 'MainMenuScene');
    assert.deepEqual({frame: menu.view.frame, folder: menu.view.folder, page: await page.evaluate(() => window.HueMunch.stats.folder)},
        {frame: c.frame, folder: c.folder, page: c.folder}, c.name);
    // The native game on the same screen and insets (a recording's header) picks the same.
    const [w, h] = menu.view.screen;
    const i = await page.evaluate(() => window.HueMunchStart.insets);
    const [native] = nativeSnapshots([], `frame ${w}x${h}\ninsets ${i.left} ${i.top} ${i.right} ${i.bottom}\nsnapshot\n`);
    assert.deepEqual({frame: native.view.frame, folder: native.view.folder}, {frame: c.frame, folder: c.folder}, c.name);
    const play = screenPoint(menu, button(menu, 'play.png'));
    await tap(page, play.x, play.y);
    await waitForScene(page, 'MainPlayScene');
    assert.deepEqual(trouble(page), [], c.name);
    await context.close();
  }
});

// The page's copy of start-up's rule against the game's own, at the edges of
// each folder and for shapes beyond 16:9 either way.
test("the page's folder rule is the game's", async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  const page = await openGame(context, game.server.url, '?frame=960x640');
  const cases = [
    [960, 640, 0, 0, 0, 0], [1920, 1080, 120, 0, 0, 60], [1920, 1080, 0, 0, 0, 55], [1920, 1080, 0, 0, 0, 56],
    [2402, 1082, 0, 0, 0, 63], [2960, 1440, 100, 0, 100, 0], [1080, 2400, 0, 80, 0, 0], [854, 480, 0, 0, 0, 0],
    [854, 481, 0, 0, 0, 0], [854, 481, 0, 1, 0, 0], [3000, 1025, 0, 0, 0, 0], [1700, 1000, 900, 0, 900, 0],
  ];
  const pageFolders = await page.evaluate((cases) => cases.map(([width, height, left, top, right, bottom]) =>
    window.HueMunchStart.folderFor({width, height}, {left, top, right, bottom})), cases);
  const nativeFolders = cases.map(([w, h, l, t, r, b]) =>
    nativeSnapshots([], `frame ${w}x${h}\ninsets ${l} ${t} ${r} ${b}\nsnapshot\n`)[0].view.folder);
  assert.deepEqual(pageFolders, nativeFolders, JSON.stringify(cases));
  await context.close();
});

test('turned over: the notch goes from left to right and the frame follows it, with no resize', async () => {
  const {context, page} = await phoneWithInsets({width: 640, height: 360}, 3, {left: 40, bottom: 20});
  const before = await waitForScene(page, 'MainMenuScene');
  assert.deepEqual(before.view.frameOrigin, [120, 0]);
  // A 180° turn in landscape: the same size, the insets on the other side.
  await page.cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: {right: 40, bottom: 20}});
  await page.evaluate(() => window.dispatchEvent(new Event('orientationchange')));
  await page.waitForFunction(() => window.HueMunch.snapshot().view.frameOrigin[0] === 0, null, {timeout: 5000});
  const after = await snapshot(page);
  assert.deepEqual({frame: after.view.frame, origin: after.view.frameOrigin}, {frame: [1800, 1020], origin: [0, 0]});
  // And back, as the visual viewport moving would tell it.
  await page.cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: {left: 40, bottom: 20}});
  await page.evaluate(() => window.visualViewport.dispatchEvent(new Event('scroll')));
  await page.waitForFunction(() => window.HueMunch.snapshot().view.frameOrigin[0] === 120, null, {timeout: 5000});
  const menu = await snapshot(page);
  const play = screenPoint(menu, button(menu, 'play.png'));
  await tap(page, play.x, play.y);
  await waitForScene(page, 'MainPlayScene');
  await context.close();
});

test('saving data, offline at another size: the game plays with the one folder kept', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}, hasTouch: true});
  await context.addInitScript(() => {
    if (navigator.connection) Object.defineProperty(navigator.connection, 'saveData', {get: () => true});
  });
  const page = await openGame(context, game.server.url, '?frame=960x640');
  assert.equal(await page.evaluate(() => window.HueMunch.stats.folder), 'hd1');
  await offlineReady(page);
  await context.setOffline(true);
  // A screen whose own pictures (hd2) were never kept.
  await page.goto(game.server.url + '?frame=1920x1080');
  await waitForFirstFrame(page);
  const menu = await waitForScene(page, 'MainMenuScene');
  assert.deepEqual({frame: menu.view.frame, folder: menu.view.folder}, {frame: [1920, 1080], folder: 'hd1'});
  const play = screenPoint(menu, button(menu, 'play.png'));
  await tap(page, play.x, play.y);
  await waitForScene(page, 'MainPlayScene');
  assert.deepEqual(page.lines.filter((l) => /missing picture|pageerror/.test(l)), []);
  assert.ok(page.lines.some((l) => l.includes("playing with hd1's")), page.lines.join('\n'));
  await context.close();
});
