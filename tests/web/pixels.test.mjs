// The page draws what the native build draws.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';

import {readPng} from './png.mjs';
import {canvasPixels, largestDifference, nativeScreenshot, openGame, servedGame, waitForScene} from './support.mjs';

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
