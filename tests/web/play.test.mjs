// Playing through the page with touches and keys, as a player on a phone or
// a desktop would.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  button, canvasPixels, colourShares, looksGreen, looksPurple, monster, nativeSnapshots, openGame, screenPoint,
  servedGame, snapshot, tap, touch, waitForScene,
} from './support.mjs';

const game = servedGame();

test('main menu to Quick Run play by touch, at the places the native build puts the buttons', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}, hasTouch: true});
  const page = await openGame(context, game.server.url, '?frame=960x640');
  const route = [
    ['MainMenuScene', 'play.png'],
    ['MainPlayScene', 'Quickrun.png'],
    ['LevelScene', 'Levelbtn.png'],  // the first one: level 1
    ['QuickRunFirstScreen', 'continue.png'],
  ];
  let script = 'wait 0.2\n';
  for (const [scene, picture] of route) {
    const native = nativeSnapshots(['--frame', '960x640'], script + 'snapshot\n').at(-1);
    assert.equal(native.scene, scene);
    const at = screenPoint(native, button(native, picture));
    await waitForScene(page, scene);
    await tap(page, at.x, at.y);
    script += `tap ${at.x} ${at.y}\nwait 0.2\n`;
  }
  const playing = await waitForScene(page, 'GamePlayScene');
  assert.equal(playing.state.mode, 1);
  assert.equal(playing.state.level, 1);

  // A finger held on the left half turns the monster purple, on screen too.
  const before = colourShares(await canvasPixels(page), playing, monster(playing));
  assert.ok(looksGreen(before), `the monster before the touch: ${JSON.stringify(before)}`);
  await touch(page, 'down', [{x: 100, y: 320}]);
  await page.waitForTimeout(300);
  assert.equal(monster(await snapshot(page)).picture, 'monster-2.png');
  const held = colourShares(await canvasPixels(page), playing, monster(playing));
  assert.ok(looksPurple(held), `the monster held: ${JSON.stringify(held)}`);
  await touch(page, 'up', [{x: 100, y: 320}]);
  await page.waitForTimeout(300);
  assert.equal(monster(await snapshot(page)).picture, 'monster-1.png');
  await context.close();
});

test('a 20:9 phone: the monster is on the screen and answers the finger', async () => {
  const context = await game.browser.newContext(
      {viewport: {width: 2400, height: 1080}, hasTouch: true, isMobile: true});
  const page = await openGame(context, game.server.url, '?scene=ClassicPlay&mode=2');
  const snap = await snapshot(page);
  assert.deepEqual(snap.view.screen, [2400, 1080]);
  assert.equal(snap.view.folder, 'hd2');
  // The game draws in the 16:9 middle of the screen, 1920 x 1080.
  assert.deepEqual(snap.view.frame, [1920, 1080]);
  const m = screenPoint(snap, monster(snap));
  assert.ok(m.x > 240 && m.x < 2160 && m.y > 0 && m.y < 1080, `monster at ${m.x}, ${m.y}`);

  // Classic has all three colours: the right half is orange.
  await touch(page, 'down', [{id: 5, x: 2000, y: 540}]);
  await page.waitForTimeout(200);
  assert.equal(monster(await snapshot(page)).picture, 'monster-3.png');
  await touch(page, 'up', [{id: 5, x: 2000, y: 540}]);
  await page.waitForTimeout(200);
  assert.equal(monster(await snapshot(page)).picture, 'monster-1.png');
  // Time goes on: candies fall.
  const later = await snapshot(page);
  assert.ok(later.time > snap.time);
  await context.close();
});

test('the canvas follows the window in device pixels, keeping its pictures; the mouse is one finger', async () => {
  const context = await game.browser.newContext({viewport: {width: 800, height: 450}, deviceScaleFactor: 2});
  const page = await openGame(context, game.server.url);
  const start = await snapshot(page);
  assert.deepEqual(start.view.screen, [1600, 900]);
  assert.equal(start.view.folder, 'hd1');

  // Turned to portrait.
  await page.setViewportSize({width: 450, height: 800});
  await page.waitForFunction(() => window.HueMunch.snapshot().view.screen[0] === 900);
  const turned = await snapshot(page);
  assert.deepEqual(turned.view.screen, [900, 1600]);
  assert.equal(turned.view.folder, 'hd1');
  assert.deepEqual(await page.evaluate(() => [canvas.width, canvas.height]), [900, 1600]);

  // A click on Play (in CSS pixels, half the canvas's) opens mode selection.
  const play = screenPoint(turned, button(turned, 'play.png'));
  await page.mouse.click(play.x / 2, play.y / 2);
  await waitForScene(page, 'MainPlayScene');
  await context.close();
});

// The page follows a mouse held on the game past the canvas's edges (the
// player drags the finger off the window and lets go there): the game takes
// such a point at the screen's edge, as the window does, so the game's
// recording stays on its screen, where the scores service would refuse it as
// false.
test('a mouse dragged off the page and let go there is taken at the screen\'s edge', async () => {
  const context = await game.browser.newContext({viewport: {width: 800, height: 500}, deviceScaleFactor: 1});
  let sent = null;
  await context.route('**/api/v1/games', async (route) => {
    sent = JSON.parse(route.request().postData());
    await route.fulfill({status: 503, headers: {'Retry-After': '60'}, body: '{}'});
  });
  const page = await openGame(context, game.server.url, '?scene=ClassicPlay&mode=2&scores=http://127.0.0.1:9');
  await waitForScene(page, 'ClassicPlay');
  for (const [from, to] of [[[600, 250], [900, 600]], [[100, 250], [-50, 250]], [[400, 100], [400, -30]]]) {
    await page.mouse.move(...from);
    await page.mouse.down();
    await page.mouse.move(...to, {steps: 3});
    await page.mouse.up();
    await page.waitForTimeout(100);
  }
  await waitForScene(page, 'GameOverPanel', 60000);
  await page.waitForFunction(() => window.HueMunch.snapshot().scores.queued === 1);
  for (let i = 0; i < 50 && !sent; ++i) await page.waitForTimeout(100);
  assert.ok(sent, 'the game was sent');
  let [w, h] = /^frame (\d+)x(\d+)$/m.exec(sent.record).slice(1).map(Number);
  const fingers = [];
  for (const line of sent.record.split('\n')) {
    const resized = /^resize (\d+)x(\d+)$/.exec(line);
    if (resized) [w, h] = resized.slice(1).map(Number);
    const finger = /^(down|move|up) \d+ (\S+) (\S+)$/.exec(line);
    if (!finger) continue;
    const [x, y] = [Number(finger[2]), Number(finger[3])];
    fingers.push(finger[1]);
    assert.ok(x >= 0 && y >= 0 && x <= w && y <= h, `off the ${w}x${h} screen: ${line}`);
  }
  assert.deepEqual(fingers.filter((f) => f !== 'move'), ['down', 'up', 'down', 'up', 'down', 'up']);
  await context.close();
});

// Held keys stand for a finger only on the play fields: on the main menu they
// would be a touch beside the buttons, which asks the host for an
// advertisement, as a click there does.
test('held keys touch nothing on the main menu', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  const page = await openGame(context, game.server.url, '?frame=960x640');
  const hostCalls = () => page.lines.filter((l) => l.startsWith('host: '));
  for (const key of ['ArrowLeft', 'a', 'ArrowRight', 'd']) {
    await page.keyboard.down(key);
    await page.waitForTimeout(200);
    await page.keyboard.up(key);
  }
  await page.waitForTimeout(200);
  assert.equal((await snapshot(page)).scene, 'MainMenuScene');
  assert.deepEqual(hostCalls(), []);
  await page.mouse.click(40, 40);
  await page.waitForTimeout(200);
  assert.deepEqual(hostCalls(), ['host: showAd']);
  await context.close();
});

// The page sizes the canvas and picks the pictures before the game is there,
// by the game's own numbers (game-facts.js): the largest --frame it takes,
// and start-up's folder for the frame's height.
test('a ?frame the game takes, and no larger; the page loads the folder the game looks in', async () => {
  // A window that holds each fixed canvas the folder is checked for.
  const context = await game.browser.newContext({viewport: {width: 1920, height: 1200}});
  for (const [query, screen] of [['?frame=16384x100', [16384, 100]], ['?frame=16385x100', [1920, 1200]],
    ['?frame=1280x1080', [1280, 1080]], ['?frame=481x481', [481, 481]], ['?frame=1920x1024', [1920, 1024]]]) {
    const page = await openGame(context, game.server.url, query);
    const snap = await snapshot(page);
    assert.deepEqual(snap.view.screen, screen, query);
    assert.equal(await page.evaluate(() => window.HueMunch.stats.folder), snap.view.folder, query);
    await page.close();
  }
  await context.close();

  // A fixed canvas larger than the window is a screen of its size whose edges
  // lie beyond the window, not a notch: the game draws on all of it.
  const small = await game.browser.newContext({viewport: {width: 800, height: 450}});
  const page = await openGame(small, game.server.url, '?frame=1280x1080');
  const snap = await snapshot(page);
  assert.deepEqual(snap.view.frame, [1280, 1080]);
  assert.equal(await page.evaluate(() => window.HueMunch.stats.folder), snap.view.folder);
  await small.close();
});
