// Measures the web build in headless chromium from 127.0.0.1:
//   - bytes on the wire before the first frame at 960x640 and 1920x1080 (the
//     site's precompressed copies where the browser takes them), beside the
//     floor: a plain SDL program built for the web (bench/SdlFloor.cpp,
//     build/web/floor/) and the first screen's pictures, Brotli-compressed
//   - cold time from navigation to the first frame (a new browser profile
//     each time), on this machine's loopback and on a 4G-like line (9 Mbit/s,
//     170 ms round trip, the CPU slowed four times, through the DevTools
//     protocol)
//   - the wasm's work per animation frame over SECONDS of autoplay, median and
//     99th percentile, with WebGL and with the software renderer
//
//   node bench/web-bench.mjs [SECONDS]     (after the web preset is built; default 30)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {launch, nativeSnapshots, nodes, openGame, serve, site} from '../tests/web/support.mjs';

const seconds = Number(process.argv[2] ?? 30);
const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
}
const kb = (n) => (n / 1024).toFixed(0) + ' KiB';
const brotli = (file) => zlib.brotliCompressSync(fs.readFileSync(file), {
  params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}}).length;

// The floor's bytes at a frame: the plain SDL program and the pictures the
// game's first screen draws there.
function floorBytes(frame) {
  const [snap] = nativeSnapshots(['--frame', frame], 'snapshot\n');
  const resources = path.join(site, '..', 'resources', snap.view.folder);
  let bytes = 0;
  for (const n of nodes(snap.root)) if (n.picture) bytes += brotli(path.join(resources, n.picture));
  const floor = path.join(site, '..', 'floor');
  for (const f of ['SdlFloor.js', 'SdlFloor.wasm']) bytes += brotli(path.join(floor, f));
  return bytes;
}

const server = await serve();
const browser = await launch();

// Cold loads: a fresh context has an empty cache. Its service worker is kept
// out: what it fetches to keep for offline play is not what the first frame
// waits for. `line` throttles the network and the CPU as a phone on 4G.
async function coldLoad(frame, line) {
  const [width, height] = frame.split('x').map(Number);
  const context = await browser.newContext({viewport: {width, height}, serviceWorkers: 'block'});
  server.sent.length = 0;
  let page;
  if (line) {
    page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 170, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8});
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: 4});
    await page.goto(server.url + `?frame=${frame}`);
    await page.waitForFunction(() => window.HueMunch && window.HueMunch.stats.firstFrameAt !== null,
        null, {timeout: 60000});
  } else {
    page = await openGame(context, server.url, `?frame=${frame}`);
  }
  const stats = await page.evaluate(() => ({...window.HueMunch.stats, frameWork: undefined}));
  // The files the page asked for only after its first frame (the rest of
  // the pictures, the fonts, the sounds) may already have been sent by
  // now: they don't count.
  const later = new Set(stats.afterFirstFrame.map((f) => '/' + f));
  const seen = new Set();
  const bytes = {raw: 0, gzip: 0, wire: 0, files: []};
  for (const s of server.sent.filter((s) => !later.has(s.path))) {
    if (seen.has(s.path)) continue;
    seen.add(s.path);
    bytes.raw += s.bytes;
    bytes.gzip += s.gzip;
    bytes.wire += s.wire;
    bytes.files.push(`${s.path} ${kb(s.wire)} on the wire (${kb(s.bytes)} as a file)`);
  }
  await context.close();
  return {firstFrameAt: stats.firstFrameAt, bytes};
}

for (const frame of ['960x640', '1920x1080']) {
  const {bytes} = await coldLoad(frame);
  const floor = floorBytes(frame);
  console.log(`bytes before the first frame at ${frame}: ${kb(bytes.wire)} on the wire ` +
              `(${kb(bytes.raw)} as files, ${kb(bytes.gzip)} if gzipped on the fly); ` +
              `floor ${kb(floor)}, ${(bytes.wire / floor).toFixed(2)}x`);
  for (const f of bytes.files) console.log('  ' + f);
}
for (const line of [false, true]) {
  const times = [];
  for (let run = 0; run < (line ? 3 : 5); ++run) times.push((await coldLoad('960x640', line)).firstFrameAt);
  console.log(`cold time to the first frame at 960x640${line ? ', 4G-like line and CPU x4' : ''}: ` +
              `median ${median(times).toFixed(0)} ms (runs: ${times.map((t) => t.toFixed(0)).join(', ')})`);
}

for (const renderer of ['', '&renderer=software']) {
  const context = await browser.newContext({viewport: {width: 960, height: 640}});
  const page = await openGame(context, server.url, '?frame=960x640&scene=GamePlayScene&mode=1&level=1&autoplay' + renderer);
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

await browser.close();
await server.close();
