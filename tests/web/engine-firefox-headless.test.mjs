// Firefox without a display has no WebGL: the game draws in software, the
// same pixels as the native build.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';

import {servedEngine} from './engines.mjs';
import {readPng} from './png.mjs';
import {largestDifference, nativeScreenshot, waitForScene} from './support.mjs';

const game = servedEngine('firefox', {headless: true});

test('firefox without WebGL: the main menu in software is the native one', async () => {
  const page = await game.engine.open({width: 960, height: 640});
  await page.goto(game.server.url + '?frame=960x640');
  await waitForScene(page, 'MainMenuScene');
  assert.equal(await page.evaluate(() => !!document.createElement('canvas').getContext('webgl')), false);
  await page.waitForTimeout(200);
  const web = readPng(await page.canvasPng());
  const native = readPng(fs.readFileSync(nativeScreenshot(['--frame', '960x640'], 'wait 0.2', 'menu')));
  const {worst, where} = largestDifference(web, native);
  assert.ok(worst <= 1, `largest channel difference ${worst} at ${where}`);
  const lines = await page.consoleLines();
  assert.ok(lines.some((l) => l.includes('no WebGL') && l.includes('drawing in software')), lines.join('\n'));
  await page.close();
});
