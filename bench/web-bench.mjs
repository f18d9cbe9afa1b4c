// Measures the web build in headless chromium from 127.0.0.1:
//   - bytes sent before the first frame at 960x640 and 1920x1080, as sent and gzip-compressed
//   - cold time from navigation to the first frame (a new browser profile each time)
//   - the wasm's work per animation frame over SECONDS of autoplay, median and
//     99th percentile, with WebGL and with the software renderer
//
//   node bench/web-bench.mjs [SECONDS]     (after the web preset is built; default 30)
import {launch, openGame, serve} from '../tests/web/support.mjs';

const seconds = Number(process.argv[2] ?? 30);
const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
}
const kb = (n) => (n / 1024).toFixed(0) + ' KiB';

const server = await serve();
const browser = await launch();

// Cold loads: a fresh context has an empty cache. Its service worker is kept
// out: what it fetches to keep for offline play is not what the first frame
// waits for.
for (const [width, height] of [[960, 640], [1920, 1080]]) {
  const firstFrames = [];
  let bytes = null;
  for (let run = 0; run < 5; ++run) {
    const context = await browser.newContext({viewport: {width, height}, serviceWorkers: 'block'});
    server.sent.length = 0;
    const page = await openGame(context, server.url, `?frame=${width}x${height}`);
    const stats = await page.evaluate(() => ({...window.HueMunch.stats, frameWork: undefined}));
    firstFrames.push(stats.firstFrameAt);
    if (!bytes) {
      // The files the page asked for only after its first frame (the rest
      // of the pictures, the fonts, the sounds) may already have been sent
      // by now: they don't count.
      const later = new Set(stats.afterFirstFrame.map((f) => '/' + f));
      const before = server.sent.filter((s) => !later.has(s.path));
      const seen = new Set();
      bytes = {raw: 0, gzip: 0, files: []};
      for (const s of before) {
        if (seen.has(s.path)) continue;
        seen.add(s.path);
        bytes.raw += s.bytes;
        bytes.gzip += s.gzip;
        bytes.files.push(`${s.path} ${kb(s.bytes)} (${kb(s.gzip)} gzip)`);
      }
    }
    await context.close();
  }
  console.log(`bytes before the first frame at ${width}x${height}: ${kb(bytes.raw)} as sent, ${kb(bytes.gzip)} gzip`);
  for (const f of bytes.files) console.log('  ' + f);
  console.log(`cold time to the first frame at ${width}x${height}: median ${median(firstFrames).toFixed(0)} ms ` +
              `(runs: ${firstFrames.map((t) => t.toFixed(0)).join(', ')})`);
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
