// The game's core flows, played the same way in each browser engine
// (engines.mjs): one file of tests per engine calls coreFlows with its name.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {servedEngine} from './engines.mjs';
import {readPng} from './png.mjs';
import {
  button, candies, clientPoints, colourShares, largestDifference, listeningOn, looksGreen, looksPurple, monster,
  nativeScreenshot, nodes as nodesOf, offlineReady, screenPoint, snapshot, waitForScene,
} from './support.mjs';

const size = {width: 960, height: 640};
const query = '?frame=960x640';

// A new page's first frame, and not a frame left from the page before it.
function firstFrame(page) {
  return page.waitForFunction(
      () => window.HueMunch && !window.HueMunch.ended && window.HueMunch.stats.firstFrameAt !== null, null,
      {timeout: 30000});
}

// The first snapshot for which `done` holds, or the last one in `timeout` ms
// (long: a loaded machine may draw few frames).
async function snapshotWhen(page, done, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const snap = await snapshot(page);
    if (done(snap) || Date.now() > deadline) return snap;
    await page.waitForTimeout(50);
  }
}

// A pointer click or a touch at canvas pixels.
async function click(page, at) {
  const [p] = await clientPoints(page, [at]);
  await page.click(p.x, p.y);
}
async function touch(page, type, points) {
  await page.touch(type, await clientPoints(page, points));
}

async function open(engine, server, extra = '') {
  const page = await engine.open(size);
  await page.goto(server.url + query + extra);
  await firstFrame(page);
  return page;
}

// Whatever went wrong in the page shows in the test's failure. `allowed`
// names errors a test knows the page gets over; they are counted, not failed.
async function noPageErrors(page, allowed = null) {
  const lines = await page.consoleLines();
  const errors = lines.filter((l) => l.startsWith('pageerror'));
  const unknown = allowed ? errors.filter((l) => !allowed.test(l)) : errors;
  assert.deepEqual(unknown, [], lines.join('\n'));
  return errors.length - unknown.length;
}

// Firefox on a loaded machine now and then breaks off a burst of the
// service worker's answers at once after a long first visit (it ends a
// worker kept busy past its time limit; the likely cause). The pictures are
// asked again a second later and come from the kept copy, so the game starts
// all the same (the test checks that): those errors are counted, not failed.
const workerEnded = /ServiceWorker intercepted the request and encountered an unexpected error/;

export function coreFlows(name) {
  const game = servedEngine(name);

  test(`${name}: the first frame is the native one; Play by pointer; the click unlocks sound, the sounds are decoded`, async () => {
    const page = await open(game.engine, game.server);
    const menu = await waitForScene(page, 'MainMenuScene');
    await page.waitForTimeout(200);
    const web = readPng(await page.canvasPng());
    const native = readPng(fs.readFileSync(nativeScreenshot(['--frame', '960x640'], 'wait 0.2', 'menu')));
    assert.deepEqual([web.width, web.height], [native.width, native.height]);
    // Through WebGL a colour may round a little differently; nothing else.
    const {worst, where} = largestDifference(web, native);
    assert.ok(worst <= 16, `largest channel difference from the native screenshot ${worst} at ${where}`);

    // WebKitGTK keeps a player's rule, no sound before a gesture on the page;
    // the others, driven, may let a page sound at once: held to the rule, the
    // click has to be what unlocks it.
    await page.evaluate(() => {
      const audio = Module.pageMixer.context;
      return audio.state === 'running' ? audio.suspend() : null;
    });
    assert.equal(await page.evaluate(() => Module.pageMixer.context.state), 'suspended');
    await click(page, screenPoint(menu, button(menu, 'play.png')));
    await waitForScene(page, 'MainPlayScene');
    await page.waitForFunction(() => Module.pageMixer.context.state === 'running', null, {timeout: 15000});
    // The browser's own mixer plays the game's sounds: every engine decodes
    // their WAV files.
    await page.waitForFunction(() => {
      const chunks = Module.pageMixer.chunks;
      return window.HueMunch.stats.soundsAt !== null && chunks.length > 1 && chunks.every((c, i) => i === 0 || c?.buffer);
    }, null, {timeout: 15000});
    await noPageErrors(page);
    await page.close();
  });

  test(`${name}: a finger held on the left half turns the monster purple, lifted green`, async () => {
    // Casual: a candy missed while the finger is held doesn't end the game.
    const page = await open(game.engine, game.server, '&scene=CasualPlay&mode=3');
    const playing = await waitForScene(page, 'CasualPlay');
    // What is on screen, until it looks as it should: a loaded machine may show
    // a frame late, and a candy may be falling past the monster.
    const shares = async (looks) => {
      const deadline = Date.now() + 5000;
      for (;;) {
        const seen = colourShares(readPng(await page.canvasPng()), playing, monster(playing));
        if (looks(seen) || Date.now() > deadline) return seen;
        await page.waitForTimeout(100);
      }
    };
    const before = await shares(looksGreen);
    assert.ok(looksGreen(before), `the monster before the touch: ${JSON.stringify(before)}`);
    const finger = [{id: 1, x: 100, y: 320}];
    await touch(page, 'down', finger);
    const picture = async (done) => monster(await snapshotWhen(page, (s) => done(monster(s)?.picture)))?.picture;
    assert.equal(await picture((p) => p !== 'monster-1.png'), 'monster-2.png');
    const held = await shares(looksPurple);
    assert.ok(looksPurple(held), `the monster held: ${JSON.stringify(held)}`);
    await touch(page, 'up', finger);
    assert.equal(await picture((p) => p === 'monster-1.png'), 'monster-1.png');
    await page.close();
  });

  test(`${name}: the store is read and written across a reload`, async () => {
    const page = await open(game.engine, game.server);
    await page.evaluate(() => {
      localStorage.clear();
      localStorage.setItem('huemunch:level_explored', '3');
    });
    await page.press('m');  // sound off, kept
    assert.equal((await snapshot(page)).settings.sound_off, 1);
    await page.reload();
    await firstFrame(page);
    const snap = await snapshot(page);
    assert.equal(snap.settings.sound_off, 1);
    assert.equal(snap.store.level_explored, 3);
    await page.evaluate(() => localStorage.clear());
    await page.close();
  });

  test(`${name}: Back ends the game with the advert hidden; the page's button starts it again`, async () => {
    const page = await open(game.engine, game.server);
    await page.press('Escape');
    await page.waitForFunction(() => window.HueMunch.ended && document.getElementById('notice').offsetHeight > 0);
    assert.equal(await page.evaluate(() => document.getElementById('notice-text').textContent), 'The game has ended.');
    assert.ok((await page.consoleLines()).includes('host: hideAd'));
    const at = await page.evaluate(() => {
      const r = document.getElementById('notice-button').getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    });
    await page.click(at.x, at.y);
    await firstFrame(page);
    await waitForScene(page, 'MainMenuScene');
    await page.close();
  });

  test(`${name}: a hidden page stops play and a shown one goes on`, async () => {
    const page = await open(game.engine, game.server, '&scene=CasualPlay&mode=3');
    await page.waitForFunction(() => /"candy-/.test(JSON.stringify(window.HueMunch.snapshot().root)), null,
        {timeout: 10000});
    await page.setHidden(true);
    const hidden = await snapshot(page);
    assert.equal(hidden.paused, true);
    await page.waitForTimeout(500);
    assert.equal(candies(await snapshot(page)), candies(hidden), 'candies moved while hidden');
    await page.setHidden(false);
    const shown = await snapshotWhen(page, (s) => candies(s) !== candies(hidden));
    assert.equal(shown.paused, false);
    assert.notEqual(candies(shown), candies(hidden), 'candies stood still after coming back');
    await page.close();
  });

  test(`${name}: after one visit the game starts and plays with the network gone, at another size too`, async (t) => {
    const page = await open(game.engine, game.server);
    // The visit whole: its folder's last pictures in (a loaded machine may
    // still be fetching them when the rest is kept), then kept.
    await page.waitForFunction(() => window.HueMunch.stats.filesAt !== null, null, {timeout: 30000});
    await offlineReady(page, ['sd', 'hd1', 'hd2']);
    // The site's server stopped: every connection refused.
    await game.server.stop();
    try {
      // The same size, then one that wants the pictures of another folder.
      for (const [frame, folder] of [['960x640', 'hd1'], ['720x405', 'sd']]) {
        await page.goto(game.server.url + '?frame=' + frame);
        await firstFrame(page);
        const menu = await waitForScene(page, 'MainMenuScene');
        assert.equal(menu.view.folder, folder);
        await click(page, screenPoint(menu, button(menu, 'play.png')));
        await waitForScene(page, 'MainPlayScene');
      }
    } finally {
      await game.server.start();
    }
    const retried = await noPageErrors(page, name.startsWith('firefox') ? workerEnded : null);
    if (retried) t.diagnostic(`${retried} files failed once as Firefox ended its service worker, and came a second later`);
    await page.close();
  });

  test(`${name}: a Classic game played by touch; the score panel says it was listed within a second`, async (t) => {
    const service = await startStandin(new URL(game.server.url).origin);
    try {
      const page = await open(game.engine, game.server, `&scene=ClassicPlay&mode=2&scores=${encodeURIComponent(service.url)}`);
      await waitForScene(page, 'ClassicPlay');
      // A finger on the right half, held: the first candy that isn't orange ends it.
      const finger = [{id: 1, x: 760, y: 320}];
      await touch(page, 'down', finger);
      await waitForScene(page, 'GameOverPanel', 60000);
      const over = Date.now();
      await touch(page, 'up', finger);
      const panel = await snapshotWhen(page, (s) => s.scores.fate === 'listed', 5000);
      const took = Date.now() - over;
      const line = [...nodesOf(panel.root)].map((n) => n.text).filter((t) => t)[2] ?? '';
      assert.match(line, /^Listed: 1st( of 1)? \u2014 Classic, all time$/, JSON.stringify(panel.scores));
      assert.ok(took < 1000, `the game's fate took ${took} ms to show`);
      t.diagnostic(`the game's fate showed ${took} ms after the score panel`);
      await noPageErrors(page);
      await page.close();
    } finally {
      service.child.kill();
    }
  });
}

// The scores stand-in on loopback, allowing the site's origin to call it.
async function startStandin(origin) {
  const source = process.env.HUEMUNCH_SOURCE_DIR ?? path.resolve('.');
  const child = spawn('python3', [path.join(source, 'tests', 'support', 'scores_standin.py'), '--origin', origin],
      {stdio: ['ignore', 'pipe', 'inherit']});
  return {url: await listeningOn(child, 'the stand-in service'), child};
}
