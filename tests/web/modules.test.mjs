// The page's modules arrive with the page: none waits for the module that
// imports it, each comes once, by its build's name.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {servedGame, site, waitForFirstFrame} from './support.mjs';

const game = servedGame();

test('every module is asked for before main.mjs has come, once, by its build', async () => {
  const modules = fs.readdirSync(site).filter((f) => f.endsWith('.mjs'));
  assert.ok(modules.length > 1 && modules.includes('main.mjs'), modules.join(' '));
  const build = fs.readFileSync(path.join(site, 'build-id.txt'), 'utf8').trim();
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}, serviceWorkers: 'block'});
  const asked = [];
  context.on('request', (r) => {
    const url = new URL(r.url());
    if (url.pathname.endsWith('.mjs')) asked.push(url.pathname.slice(1) + url.search);
  });
  // main.mjs held: whatever it imports can only be asked for by the page.
  let release;
  const released = new Promise((resolve) => (release = resolve));
  await context.route((url) => url.pathname === '/main.mjs', async (route) => {
    await released;
    await route.continue().catch(() => {});
  });
  const page = await context.newPage();
  await page.goto(game.server.url + '?frame=960x640', {waitUntil: 'commit'});
  const all = modules.map((m) => `${m}?v=${build}`).sort();
  const deadline = Date.now() + 10000;
  while (all.some((m) => !asked.includes(m)) && Date.now() < deadline) await page.waitForTimeout(20);
  assert.deepEqual([...new Set(asked)].sort(), all, 'asked for while main.mjs is held');
  release();
  await waitForFirstFrame(page);
  assert.deepEqual([...asked].sort(), all, 'and none again');
  await context.close();
});
