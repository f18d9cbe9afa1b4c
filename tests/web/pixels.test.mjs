// The page draws what the native build draws.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';

import {readPng} from './png.mjs';
import {
  button, canvasPixels, largestDifference, nativeScreenshot, openGame, screenPoint, servedGame, tap, waitForScene,
} from './support.mjs';

const game = servedGame();

test('the main menu in software at 960x640 is the native headless screenshot', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}, deviceScaleFactor: 1});
  const page = await openGame(context, game.server.url, '?frame=960x640&renderer=software');
  await waitForScene(page, 'MainMenuScene');
  await page.waitForTimeout(200);
  const web = await canvasPixels(page);
  const native = readPng(fs.readFileSync(nativeScreenshot(['--frame', '960x640'], 'wait 0.2', 'menu')));
  assert.deepEqual([web.width, web.height], [native.width, native.height]);
  const {worst, where} = largestDifference(web, native);
  assert.ok(worst <= 1, `largest channel difference ${worst} at ${where}`);
  await context.close();
});

// The page's text library is a WebAssembly of its own, loaded before the
// first frame when the first screen has text and after it otherwise: either
// way its letters are the native game's, pixel for pixel.
test('text in software is the native headless text: on a first screen, and on a screen a tap opens', async () => {
  const context = await game.browser.newContext(
      {viewport: {width: 960, height: 640}, deviceScaleFactor: 1, hasTouch: true, serviceWorkers: 'block'});
  const cases = [
    {query: '&scene=LevelScene&mode=1', scene: 'LevelScene', args: ['--scene', 'LevelScene', '--mode', '1'],
     script: 'wait 0.2'},
    {query: '', scene: 'MainPlayScene', args: [], tapPlay: true},
  ];
  for (const c of cases) {
    const page = await openGame(context, game.server.url, '?frame=960x640&renderer=software' + c.query);
    let script = c.script;
    if (c.tapPlay) {
      // Once the text library and the fonts are in.
      await page.waitForFunction(() => window.HueMunch.stats.filesAt !== null, null, {timeout: 20000});
      const menu = await waitForScene(page, 'MainMenuScene');
      const at = screenPoint(menu, button(menu, 'play.png'));
      await tap(page, at.x, at.y);
      script = `tap ${Math.round(at.x)} ${Math.round(at.y)}\nwait 1`;
    }
    await waitForScene(page, c.scene);
    await page.waitForTimeout(c.tapPlay ? 1000 : 200);
    const web = await canvasPixels(page);
    const native = readPng(fs.readFileSync(nativeScreenshot(['--frame', '960x640', ...c.args], script, 'text')));
    const {worst, where} = largestDifference(web, native);
    assert.ok(worst <= 1, `${c.scene}: largest channel difference ${worst} at ${where}`);
    await page.close();
  }
  await context.close();
});
