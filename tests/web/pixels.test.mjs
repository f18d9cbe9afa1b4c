// The page draws what the native build draws.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';

import {readPng} from './png.mjs';
import {canvasPixels, nativeScreenshot, openGame, servedGame, waitForScene} from './support.mjs';

const game = servedGame();

test('the main menu in software at 960x640 is the native headless screenshot', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}, deviceScaleFactor: 1});
  const page = await openGame(context, game.server.url, '?frame=960x640&renderer=software');
  await waitForScene(page, 'MainMenuScene');
  await page.waitForTimeout(200);
  const web = await canvasPixels(page);
  const native = readPng(fs.readFileSync(nativeScreenshot(['--frame', '960x640'], 'wait 0.2', 'menu')));
  assert.deepEqual([web.width, web.height], [native.width, native.height]);
  let worst = 0, where = null;
  for (let i = 0; i < web.rgba.length; ++i) {
    if (i % 4 === 3) continue;
    const d = Math.abs(web.rgba[i] - native.rgba[i]);
    if (d > worst) [worst, where] = [d, [(i >> 2) % web.width, Math.floor((i >> 2) / web.width)]];
  }
  assert.ok(worst <= 1, `largest channel difference ${worst} at ${where}`);
  await context.close();
});
