// Measures the web build in headless chromium from 127.0.0.1, each figure
// side by side with its floor in the same run (bench/web-floor.mjs: a plain
// SDL program built as the game is, and a page that asks for it and the
// first screen's pictures at once), medians of RUNS cold loads (a new
// browser profile each, no service worker):
//   - the WebAssembly, Brotli-compressed, against the floor's
//   - bytes on the wire before the first frame at 960x640, 1920x1080 and on
//     a 20:9 phone (915x412 CSS pixels at 2.625 device pixels each), as the
//     scores service sends them (the Brotli copy where there is one)
//   - the time from navigation to the first frame: on this machine's
//     loopback; on slow 3G (400 kbit/s, 400 ms round trips) with the CPU
//     slowed four times, at 960x640 and on the phone; on a 4G-like line
//     (9 Mbit/s, 85 ms) with the CPU slowed four times, on the phone
//     (Chromium's emulation, through the DevTools protocol)
//   - the wasm's work per animation frame over SECONDS of autoplay, median
//     and 99th percentile, with WebGL and with the software renderer
//
//   node bench/web-bench.mjs [SECONDS] [RUNS]   (after the web preset is built; default 10 s, 5 runs)
import fs from 'node:fs';

import {launch, openGame, serve} from '../tests/web/support.mjs';
import {floorSite, wasmSizes} from './web-floor.mjs';

const seconds = Number(process.argv[2] ?? 10);
const runs = Number(process.argv[3] ?? 5);
const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
}
const kb = (n) => (n / 1024).toFixed(0) + ' KiB';
const ms = (t) => (t / 1000).toFixed(2) + ' s';
// "1.23x (goal <= 1.15x: met)" or "... missed by 7 %"
function against(game, floor, goal) {
  const ratio = game / floor;
  const verdict = ratio <= goal ? 'met' : `missed by ${((ratio / goal - 1) * 100).toFixed(0)} %`;
  return `${ratio.toFixed(2)}x (goal <= ${goal}x: ${verdict})`;
}

// Where each is looked at: the canvas of a desktop window (one device pixel
// per CSS pixel) or the phone's.
const screens = {
  '960x640': {viewport: {width: 960, height: 640}, deviceScaleFactor: 1},
  '1920x1080': {viewport: {width: 1920, height: 1080}, deviceScaleFactor: 1},
  'phone': {viewport: {width: 915, height: 412}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true},
};
// The canvas each gets, in device pixels (the game's frame).
const frameOf = (name) => {
  const {viewport: {width, height}, deviceScaleFactor} = screens[name];
  return `${Math.round(width * deviceScaleFactor)}x${Math.round(height * deviceScaleFactor)}`;
};
const lines = {
  'loopback': null,
  'slow 3G, CPU x4': {latency: 400, bits: 400e3, cpu: 4},
  '4G-like, CPU x4': {latency: 85, bits: 9e6, cpu: 4},
};

const gameServer = await serve();
const floorDir = floorSite(Object.keys(screens).map(frameOf));
const floorServer = await serve(floorDir);
const browser = await launch();

// One cold load of the game or of its floor: the time to its first frame,
// and the bytes on the wire that the first frame waited for: those of the
// requests that left before it (the files the page asks for after it, and
// the icon the browser may ask for then, are left out).
async function coldLoad(which, screen, line) {
  const context = await browser.newContext({...screens[screen], serviceWorkers: 'block'});
  const page = await context.newPage();
  if (line) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: line.latency, downloadThroughput: line.bits / 8, uploadThroughput: line.bits / 8});
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: line.cpu});
  }
  const server = which === 'game' ? gameServer : floorServer;
  // What came over the wire for each request: its body as sent (the Brotli
  // copy where there is one), as the browser counts it.
  const sent = [];
  page.on('requestfinished', (request) => sent.push(request.sizes().then((sizes) => ({
    path: new URL(request.url()).pathname, wire: sizes.responseBodySize, leftAt: request.timing().startTime}))));
  await page.goto(server.url + (which === 'game' ? '' : `floor-${frameOf(screen)}.html`), {waitUntil: 'commit'});
  const firstFrame = which === 'game'
    ? () => window.HueMunch && window.HueMunch.stats.firstFrameAt
    : () => window.floor && window.floor.firstFrameAt;
  const at = await (await page.waitForFunction(firstFrame, null, {timeout: 180000, polling: 50})).jsonValue();
  const firstFrameLeftAt = await page.evaluate((t) => performance.timeOrigin + t, at);
  // A request that left before the first frame may still be on its way.
  if (!line) await page.waitForTimeout(500);
  const later = new Set(which === 'game'
    ? (await page.evaluate(() => window.HueMunch.stats.afterFirstFrame)).map((f) => '/' + f) : []);
  const seen = new Set();
  let wire = 0;
  const files = [];
  for (const s of await Promise.all(sent)) {
    if (later.has(s.path) || seen.has(s.path) || s.leftAt > firstFrameLeftAt) continue;
    seen.add(s.path);
    wire += s.wire;
    files.push(`${s.path} ${kb(s.wire)}`);
  }
  await context.close();
  return {at, wire, files};
}

const wasm = wasmSizes();
console.log(`wasm, Brotli: game ${kb(wasm.game)}, floor ${kb(wasm.floor)}: ${against(wasm.game, wasm.floor, 1.4)}`);

for (const screen of Object.keys(screens)) {
  const game = await coldLoad('game', screen);
  const floor = await coldLoad('floor', screen);
  console.log(`bytes before the first frame, ${screen} (${frameOf(screen)}): game ${kb(game.wire)}, ` +
              `floor ${kb(floor.wire)}: ${against(game.wire, floor.wire, 1.15)}`);
  console.log('  game: ' + game.files.join(', '));
  console.log('  floor: ' + floor.files.join(', '));
}

for (const [lineName, screenNames, goal] of [
  ['loopback', ['960x640', 'phone'], null],
  ['4G-like, CPU x4', ['phone'], null],
  ['slow 3G, CPU x4', ['960x640', 'phone'], 1.15],
]) {
  for (const screen of screenNames) {
    const times = {game: [], floor: []};
    for (let run = 0; run < runs; ++run) {
      for (const which of ['floor', 'game']) times[which].push((await coldLoad(which, screen, lines[lineName])).at);
    }
    const g = median(times.game), f = median(times.floor);
    let line = `first frame, ${lineName}, ${screen}: game ${ms(g)}, floor ${ms(f)}: ` +
               (goal ? against(g, f, goal) : `${(g / f).toFixed(2)}x`);
    if (lineName.startsWith('4G')) line += `; under 3 s: ${g < 3000 ? 'met' : `missed by ${ms(g - 3000)}`}`;
    console.log(line + `  (medians of ${runs}; game ${times.game.map(ms).join(', ')}; ` +
                `floor ${times.floor.map(ms).join(', ')})`);
  }
}

if (seconds > 0) {
  for (const renderer of ['', '&renderer=software']) {
    const context = await browser.newContext({viewport: {width: 960, height: 640}});
    const page = await openGame(context, gameServer.url,
        '?frame=960x640&scene=GamePlayScene&mode=1&level=1&autoplay' + renderer);
    await page.evaluate(() => (window.HueMunch.stats.frameWork.length = 0));
    await page.waitForTimeout(seconds * 1000);
    const work = await page.evaluate(() => window.HueMunch.stats.frameWork);
    const snap = await page.evaluate(() => window.HueMunch.snapshot());
    console.log(`wasm work per frame, ${seconds} s of autoplay, ${renderer ? 'software' : 'WebGL'}: ` +
                `p50 ${median(work).toFixed(2)} ms, p99 ${quantile(work, 0.99).toFixed(2)} ms, ` +
                `max ${Math.max(...work).toFixed(2)} ms over ${work.length} frames (reached ${snap.scene}, ` +
                `level_explored ${snap.store.level_explored})`);
    await context.close();
  }
}

await browser.close();
await gameServer.close();
await floorServer.close();
fs.rmSync(floorDir, {force: true, recursive: true});
