// From the first paint to the first frame and on: the loading screen in the
// page itself, only the first screen's pictures before the first frame, and
// a screen that waits for the files still on their way.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {readPng} from './png.mjs';
import {
  button, canvasPixels, largestDifference, nativeScreenshot, nodes, openGame, screenPoint, servedGame, site,
  snapshot, tap, waitForFirstFrame, waitForScene,
} from './support.mjs';

const game = servedGame();

// Requests whose answer waits until release() is called (those matching
// `pattern`, a RegExp on the URL's path).
async function hold(context, pattern) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  await context.route((url) => pattern.test(url.pathname), async (route) => {
    await released;
    await route.continue().catch(() => {});
  });
  return release;
}

// The pictures the build found on a screen's first frame (index.html's list).
function firstPictures(folder, scene) {
  const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  const first = JSON.parse(/window\.HUEMUNCH_FIRST = (.*);/.exec(html)[1]);
  return (first[folder] ?? first['*'])[scene];
}

// The paths of the files the page asked for before its first frame (and
// has by now).
const askedBeforeFirstFrame = (page) => page.evaluate(() => performance.getEntriesByType('resource')
    .filter((e) => e.startTime < window.HueMunch.stats.firstFrameAt).map((e) => new URL(e.name).pathname));

const newContext = (options = {}) => game.browser.newContext(
    {viewport: {width: 960, height: 640}, deviceScaleFactor: 1, hasTouch: true, serviceWorkers: 'block', ...options});

test('the loading screen: the name and a bar from the first paint, the bytes counted up to the first frame', async () => {
  // It carries the game's first requests and the facts they need: a few KB on the wire.
  assert.ok(fs.statSync(path.join(site, 'index.html.br')).size < 5 * 1024, 'index.html is a few KB');
  const context = await newContext();
  // Every fraction the bar shows.
  await context.addInitScript(() => {
    window.shownParts = [];
    let loading;
    Object.defineProperty(window, 'HueMunchLoading', {
      configurable: true,
      get: () => loading,
      set: (v) => {
        const progress = v.progress;
        v.progress = (loaded, total) => {
          window.shownParts.push([loaded, total]);
          progress(loaded, total);
        };
        loading = v;
      },
    });
  });
  const release = await hold(context, /\/files\.js$|\.mjs$/);
  const page = await context.newPage();
  await page.goto(game.server.url + '?frame=960x640', {waitUntil: 'commit'});
  // No script of the game has arrived: the page alone shows the screen.
  await page.waitForSelector('#loading h1', {state: 'visible'});
  const shown = await page.evaluate(() => ({
    name: document.querySelector('#loading h1').textContent,
    bar: getComputedStyle(document.getElementById('loading-bar')).display !== 'none',
    background: getComputedStyle(document.body).backgroundColor,
    game: typeof window.HueMunch,
  }));
  assert.deepEqual(shown, {name: 'Hue Munch', bar: true, background: 'rgb(10, 10, 36)', game: 'undefined'});

  release();
  await waitForFirstFrame(page);
  const parts = await page.evaluate(() => window.shownParts);
  const fractions = parts.map(([l, t]) => (t ? l / t : 0));
  const [loaded, total] = parts.at(-1);
  assert.ok(total >= fs.statSync(path.join(site, 'huemunch.wasm')).size, `total ${total} counts the game`);
  assert.equal(loaded, total, 'all counted by the first frame');
  assert.ok(fractions.some((f) => f > 0.1 && f < 0.9), 'the bar moves between empty and full');
  assert.equal(await page.evaluate(() => document.getElementById('loading').classList.contains('done')), true);
  await context.close();
});

test("the first requests leave with the page: the game's WebAssembly, JavaScript and first pictures before the page's scripts run", async () => {
  for (const [frame, folder] of [['960x640', 'hd1'], ['1920x1080', 'hd2']]) {
    const context = await newContext();
    const asked = [];
    context.on('request', (r) => asked.push(new URL(r.url()).pathname));
    // files.js and the page's modules can't have run while they wait.
    const release = await hold(context, /\/files\.js$|\.mjs$/);
    const page = await context.newPage();
    await page.goto(game.server.url + '?frame=' + frame, {waitUntil: 'commit'});
    const first = ['/huemunch.wasm', '/huemunch.js', `/${folder}.json`,
                   ...firstPictures(folder, 'MainMenuScene').map((p) => `/${folder}/${p}`)];
    const deadline = Date.now() + 10000;
    while (first.some((f) => !asked.includes(f)) && Date.now() < deadline) await page.waitForTimeout(20);
    assert.deepEqual(first.filter((f) => !asked.includes(f)), [], `${frame}: asked before the page's scripts: ${asked.join(' ')}`);
    assert.equal(await page.evaluate(() => typeof window.HueMunch), 'undefined', 'the page has not run');
    release();
    await waitForFirstFrame(page);
    // Each asked for once: the page took the answers already on their way.
    const twice = first.filter((f) => asked.filter((a) => a === f).length > 1);
    assert.deepEqual(twice, [], `${frame}: asked twice`);
    await context.close();
  }
});

test('a failed load says why, and the button tries again', async () => {
  const context = await newContext();
  let refused = 0;
  await context.route('**/huemunch.wasm*', (route) => (refused++ === 0 ? route.abort() : route.continue()));
  const page = await context.newPage();
  await page.goto(game.server.url + '?frame=960x640');
  await page.waitForSelector('#loading-retry', {state: 'visible', timeout: 20000});
  assert.match(await page.textContent('#loading-text'), /could not load huemunch\.wasm/);
  await page.click('#loading-retry');
  await waitForFirstFrame(page);
  assert.equal((await waitForScene(page, 'MainMenuScene')).scene, 'MainMenuScene');
  await context.close();
});

// Every screen has an upright layout: held either way, the game is all that
// shows once it runs (nothing of the page stands over its top, where the
// play fields' score and level hang), and it answers a tap.
test('held upright or sideways, the page shows the game alone, and it plays', async () => {
  for (const viewport of [{width: 412, height: 915}, {width: 915, height: 412}]) {
    const context = await newContext({viewport, isMobile: true});
    const page = await openGame(context, game.server.url);
    // What of the page is drawn besides the canvas (the insets' probe is never seen).
    const covered = await page.evaluate(() => [...document.body.querySelectorAll('*')].filter((e) => {
      if (e.id === 'canvas' || e.id === 'safe-area' || e.closest('#safe-area')) return false;
      const style = getComputedStyle(e);
      const box = e.getBoundingClientRect();
      return style.visibility !== 'hidden' && Number(style.opacity) > 0 && box.width > 0 && box.height > 0;
    }).map((e) => `${e.tagName.toLowerCase()}#${e.id}: ${e.textContent.trim().slice(0, 60)}`));
    assert.deepEqual(covered, [], `${viewport.width}x${viewport.height}`);
    const snap = await snapshot(page);
    const play = screenPoint(snap, button(snap, 'play.png'));
    await tap(page, play.x, play.y);
    assert.equal((await waitForScene(page, 'MainPlayScene')).scene, 'MainPlayScene');
    await context.close();
  }
});

// The pictures a snapshot's nodes draw.
const pictures = (snap) => new Set([...nodes(snap.root)].map((n) => n.picture).filter((p) => p));

test('before the first frame only the first screen: its pictures, and the fonts only where it has text', async () => {
  for (const {query, scene, fonts} of [
    {query: '', scene: 'MainMenuScene', fonts: false},
    {query: '&scene=LevelScene', scene: 'LevelScene', fonts: true},
  ]) {
    const context = await newContext();
    const page = await context.newPage();
    await page.goto(game.server.url + '?frame=960x640' + query);
    await waitForFirstFrame(page);
    const before = await askedBeforeFirstFrame(page);
    const snap = await waitForScene(page, scene);
    const single = before.filter((p) => p.startsWith('/hd1/')).map((p) => p.slice('/hd1/'.length));
    assert.deepEqual(new Set(single), pictures(snap), scene);
    assert.equal(before.some((p) => p.startsWith('/fonts.')), fonts, `${scene}: fonts before the first frame`);
    assert.equal(before.some((p) => p.startsWith('/huemunch-text.')), fonts, `${scene}: the text library before it`);
    assert.ok(!before.includes('/sounds.data') && !before.some((p) => /^\/(sd|hd1|hd2)\.data$/.test(p)));
    await page.waitForFunction(() => window.HueMunch.stats.filesAt !== null, null, {timeout: 20000});
    await context.close();
  }
});

test('a screen waits for its pictures, and a tap for the fonts only where it opens text', async () => {
  const context = await newContext();
  const releasePlay = await hold(context, /\/hd1\/play\.png$/);
  const releaseFonts = await hold(context, /\/fonts\.data$/);
  // The mode selection's own pictures, and with them every other picture
  // fetched after the first frame.
  const releasePictures = await hold(context, /\/hd1\/(?!(play|scores|Leaderboard|pBackground)\.png$)/);
  const page = await context.newPage();
  await page.goto(game.server.url + '?frame=960x640&renderer=software');
  await page.waitForTimeout(1500);
  assert.equal(await page.evaluate(() => window.HueMunch.stats.firstFrameAt), null, 'drawn without the play button');
  assert.equal(await page.isVisible('#loading'), true);
  releasePlay();
  await waitForFirstFrame(page);
  await page.waitForTimeout(300);
  const menuShot = await canvasPixels(page);
  const native = readPng(fs.readFileSync(nativeScreenshot(['--frame', '960x640'], 'wait 0.2', 'menu')));
  assert.ok(largestDifference(menuShot, native).worst <= 1, 'the first frame is the whole menu');

  // Play, before the fonts and the mode selection's pictures are in. The
  // mode selection has no text, so the tap goes on without the fonts, and
  // the screen it opens waits for its pictures while the menu stays as it is
  // under the loading bar of what it waits for (left out of the canvas's
  // pictures below).
  const underBar = async (page) => readPng(await page.locator('#canvas').screenshot(
      {style: '#waiting { display: none !important; }'}));
  const menu = await snapshot(page);
  const play = screenPoint(menu, button(menu, 'play.png'));
  await tap(page, play.x, play.y);
  await waitForScene(page, 'MainPlayScene');
  await page.waitForTimeout(500);
  const time = (await snapshot(page)).time;
  await page.waitForTimeout(300);
  assert.equal((await snapshot(page)).time, time, 'the new screen does not run before its pictures are in');
  assert.equal(await page.isVisible('#waiting-bar'), true, 'the bar of what the screen waits for');
  assert.equal(largestDifference(await underBar(page), menuShot, 4).worst, 0, 'nor is it drawn');

  // The player, still seeing the menu, taps its Scores button: that is not a
  // tap on Classic, which lies there on the screen not yet shown.
  const scores = screenPoint(menu, button(menu, 'scores.png'));
  await tap(page, scores.x, scores.y);
  releasePictures();
  await page.waitForFunction(() => !Module._hm_waiting(), null, {timeout: 20000});
  await page.waitForTimeout(300);
  assert.equal((await snapshot(page)).scene, 'MainPlayScene', 'a tap on a screen not yet shown');
  assert.equal(await page.isVisible('#waiting'), false);
  const modes = readPng(fs.readFileSync(nativeScreenshot(['--frame', '960x640'],
      `wait 0.2\ntap ${play.x} ${play.y}\nwait 0.3`, 'modes')));
  const modesShot = await canvasPixels(page);
  assert.ok(largestDifference(modesShot, modes).worst <= 1, 'mode selection whole, once its pictures are in');

  // Classic opens the instructions, which are text: that tap waits for the
  // fonts, the mode selection standing still under the bar.
  const picker = await snapshot(page);
  const classic = screenPoint(picker, button(picker, 'classic.png'));
  await tap(page, classic.x, classic.y);
  await page.waitForTimeout(800);
  assert.equal((await snapshot(page)).scene, 'MainPlayScene', 'the touch waits for the fonts');
  assert.equal(await page.isVisible('#waiting-bar'), true);
  assert.equal(largestDifference(await underBar(page), modesShot, 4).worst, 0, 'nothing else drawn meanwhile');
  releaseFonts();
  await waitForScene(page, 'FirstScreen');
  await page.waitForFunction(() => window.HueMunch.stats.filesAt !== null, null, {timeout: 20000});
  await context.close();
});

test('on a slow line, Play tapped at the first frame opens the mode picker before the text and the rest of the folder, and Classic then waits for the text under the loading bar', async () => {
  // The smallest pictures (sd), so that the line's first frame comes in a
  // few seconds: 1.6 Mbit/s with 150 ms round trips.
  const context = await newContext({viewport: {width: 720, height: 480}});
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
      {offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8});
  await page.goto(game.server.url, {waitUntil: 'commit'});
  await waitForFirstFrame(page);
  const menu = await snapshot(page);
  assert.equal(menu.view.folder, 'sd');
  const play = screenPoint(menu, button(menu, 'play.png'));
  await tap(page, play.x, play.y);
  const shown = (scene) => page.waitForFunction((scene) => {
    const s = window.HueMunch.snapshot();
    return s.scene === scene && !Module._hm_waiting() ? {snap: s, stats: window.HueMunch.stats} : null;
  }, scene, {timeout: 20000, polling: 20}).then((handle) => handle.jsonValue());
  const picker = await shown('MainPlayScene');
  // The mode picker draws no text: its pictures came first, and it waited for nothing else.
  assert.equal(picker.stats.textAt, null, 'the mode picker came before the text library and the fonts');
  assert.equal(picker.stats.filesAt, null, 'and before the rest of the folder');
  assert.ok(picker.stats.afterFirstFrame.includes('sd/classic.png'), 'its pictures one by one');
  assert.ok(!picker.stats.afterFirstFrame.includes('sd.data'), 'no package of the folder');
  assert.equal(await page.isVisible('#waiting'), false);
  // Classic opens the instructions, which are text: the tap waits for it, and the bar shows.
  const classic = screenPoint(picker.snap, button(picker.snap, 'classic.png'));
  await tap(page, classic.x, classic.y);
  await page.waitForSelector('#waiting-bar', {state: 'visible', timeout: 10000});
  const instructions = await shown('FirstScreen');
  assert.ok(instructions.stats.textAt !== null);
  assert.equal(await page.isVisible('#waiting'), false);
  await context.close();
});
