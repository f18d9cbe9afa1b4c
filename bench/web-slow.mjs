// The page on slow phone lines: a 20:9 phone (915x412 CSS pixels at 2.625
// device pixels each, the 2400x1080 screen) behind Chromium's network
// emulation, its processor slowed four times as a phone's is, from an empty
// cache (its service worker free to register, as a
// player's would), side by side with the floor page (bench/web-floor.mjs) in
// the same run. For each line (1.6 Mbit/s with 150 ms round trips, and
// 400 kbit/s with 400 ms):
//   - the first contentful paint (the loading screen) and the first frame,
//     the game's against the floor's;
//   - a tap on Play the moment the first frame is up: when the mode picker
//     shows (drawn, waiting for nothing), then Classic and its Continue,
//     each tapped as soon as its screen shows, and when Classic's play
//     field is up; both counted from the first frame.
// Medians of RUNS.
//
//   node bench/web-slow.mjs [RUNS] [SCREEN] [SITE]     (after the web preset is built)
// RUNS defaults to 3; SCREEN is `phone` (the default) or `960x640` (a
// 960x640 window at one device pixel per CSS pixel, with touch); SITE the
// build's site folder by default.
// The files go as the scores service sends them (--site): the build's Brotli or gzip
// copy where there is one.
import fs from 'node:fs';

import {button, launch, screenPoint, serve, snapshot, tap} from '../tests/web/support.mjs';
import {floorSite} from './web-floor.mjs';

const runs = Number(process.argv[2] ?? 3);
const screens = {
  'phone': {name: '20:9 phone', frame: '2402x1082',
            options: {viewport: {width: 915, height: 412}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true}},
  '960x640': {name: '960x640', frame: '960x640',
              options: {viewport: {width: 960, height: 640}, deviceScaleFactor: 1, hasTouch: true}},
};
// A third argument that names no screen is the site (as before screens were named).
const [screenName, siteDir] = process.argv[3] in screens ? [process.argv[3], process.argv[4]] : ['phone', process.argv[3]];
const screen = screens[screenName];
const server = await serve(siteDir ?? undefined);
const floorDir = floorSite([screen.frame]);
const floorServer = await serve(floorDir);
const browser = await launch();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const s = (t) => (Number.isNaN(t) ? 'none' : (t / 1000).toFixed(2) + ' s');

async function throttled(line, options = {}) {
  const context = await browser.newContext({...screen.options, ...options});
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: line.latency, downloadThroughput: line.bits / 8, uploadThroughput: line.bits / 8,
  });
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: 4});
  page.cdp = cdp;  // the taps' too
  return {context, page};
}
const paintOf = (page) => page.evaluate(() => {
  // The first paint with something in it (text, a picture, a drawn canvas;
  // the floor's WebGL canvas alone makes none).
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  return paint ? paint.startTime : NaN;
});

// The game's screen `scene` drawn whole (waiting for no file): the time
// then. Asked by the screen's name alone: reading the game's whole tree every
// few milliseconds would take much of a slowed processor's time from the page.
async function shown(page, scene) {
  const handle = await page.waitForFunction((name) => {
    const game = window.HueMunch && window.HueMunch.running && window.Module;
    if (!game) return null;
    // A build from before _hm_screen: only its whole tree says.
    const screen = game._hm_screen ? game.UTF8ToString(game._hm_screen()) : window.HueMunch.snapshot().scene;
    return screen === name && !game._hm_waiting() ? performance.now() : null;
  }, scene, {timeout: 180000, polling: 20});
  return handle.jsonValue();
}
// Where Play, Classic and Continue are on this screen, from one load off the
// line, so that the runs tap the moment a screen shows, as a player who knows
// the game would.
async function buttonPoints() {
  const context = await browser.newContext({...screen.options, serviceWorkers: 'block'});
  const page = await context.newPage();
  await page.goto(server.url);
  const points = {};
  for (const [scene, picture] of [['MainMenuScene', 'play.png'], ['MainPlayScene', 'classic.png'],
                                  ['FirstScreen', 'continue.png']]) {
    await shown(page, scene);
    const snap = await snapshot(page);
    points[picture] = screenPoint(snap, button(snap, picture));
    await tap(page, points[picture].x, points[picture].y);
  }
  await context.close();
  return points;
}
const points = await buttonPoints();
const tapButton = (page, picture) => tap(page, points[picture].x, points[picture].y);

for (const [name, line, goals] of [
  ['1.6 Mbit/s, 150 ms, CPU x4', {latency: 150, bits: 1.6e6}, [1000, 4000]],
  ['400 kbit/s, 400 ms, CPU x4', {latency: 400, bits: 400e3}, [3000, 12000]],
]) {
  const r = {paint: [], frame: [], floorPaint: [], floorFrame: [], picker: [], field: []};
  for (let run = 0; run < runs; ++run) {
    {
      const {context, page} = await throttled(line, {serviceWorkers: 'block'});
      await page.goto(floorServer.url + `floor-${screen.frame}.html`, {waitUntil: 'commit'});
      r.floorFrame.push(await (await page.waitForFunction(() => window.floor && window.floor.firstFrameAt, null,
          {timeout: 180000, polling: 20})).jsonValue());
      r.floorPaint.push(await paintOf(page));
      await context.close();
    }
    const {context, page} = await throttled(line);
    await page.goto(server.url, {waitUntil: 'commit'});
    const frame = await (await page.waitForFunction(() => window.HueMunch && window.HueMunch.stats.firstFrameAt,
        null, {timeout: 180000, polling: 20})).jsonValue();
    await tapButton(page, 'play.png');
    const picker = await shown(page, 'MainPlayScene');
    await tapButton(page, 'classic.png');
    await shown(page, 'FirstScreen');
    await tapButton(page, 'continue.png');
    const field = await shown(page, 'ClassicPlay');
    r.frame.push(frame);
    r.paint.push(await paintOf(page));
    r.picker.push(picker - frame);
    r.field.push(field - frame);
    console.log(`${name}, run ${run + 1}: first paint ${s(r.paint.at(-1))} (floor ${s(r.floorPaint.at(-1))}), ` +
                `first frame ${s(frame)} (floor ${s(r.floorFrame.at(-1))}); mode picker ${s(picker - frame)} ` +
                `and Classic's play field ${s(field - frame)} after it`);
    await context.close();
  }
  const verdict = (t, goal) => (t <= goal ? `goal ${s(goal)} met` : `goal ${s(goal)} missed by ${s(t - goal)}`);
  console.log(`${name}, ${screen.name}, medians of ${runs}: first contentful paint ${s(median(r.paint))} ` +
              `(floor ${s(median(r.floorPaint))}), first frame ${s(median(r.frame))} (floor ${s(median(r.floorFrame))}, ` +
              `${(median(r.frame) / median(r.floorFrame)).toFixed(2)}x); Play tapped at the first frame: ` +
              `mode picker ${s(median(r.picker))} after it (${verdict(median(r.picker), goals[0])}), ` +
              `Classic's play field ${s(median(r.field))} (${verdict(median(r.field), goals[1])})`);
}
await browser.close();
await server.close();
await floorServer.close();
fs.rmSync(floorDir, {force: true, recursive: true});
