// The page on a slow phone line: a 20:9 phone (915x412 CSS pixels at 2.625
// device pixels each, the 2400x1080 screen) behind Chromium's network
// emulation at 1.6 Mbit/s down with 150 ms round trips, from an empty cache.
// Prints, for each run, the time from navigation to the page's first
// contentful paint (what the player first sees: the loading screen) and to the game's first
// frame.
//
//   node bench/web-slow.mjs [RUNS] [SITE]     (after the web preset is built; default 3 runs)
// The files go as the site's servers send them: the build's Brotli or gzip
// copy where there is one.
import {launch, serve} from '../tests/web/support.mjs';

const runs = Number(process.argv[2] ?? 3);
const server = await serve(process.argv[3] ?? undefined);
const browser = await launch();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const paints = [];
const frames = [];
for (let run = 0; run < runs; ++run) {
  const context = await browser.newContext({
    viewport: {width: 915, height: 412}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true,
    serviceWorkers: 'block',
  });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8,
  });
  await page.goto(server.url, {waitUntil: 'commit'});
  await page.waitForFunction(() => window.HueMunch && window.HueMunch.stats.firstFrameAt !== null,
      null, {timeout: 120000, polling: 100});
  const t = await page.evaluate(() => {
    // The first paint with something in it (text, a picture, a drawn canvas):
    // a plain background colour doesn't count.
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    return {paint: paint ? paint.startTime : NaN, frame: window.HueMunch.stats.firstFrameAt};
  });
  paints.push(t.paint);
  frames.push(t.frame);
  console.log(`run ${run + 1}: first contentful paint ${t.paint.toFixed(0)} ms, first frame ${t.frame.toFixed(0)} ms`);
  await context.close();
}
console.log(`1.6 Mbit/s, 150 ms RTT, 20:9 phone: first contentful paint median ${median(paints).toFixed(0)} ms, ` +
            `first frame median ${median(frames).toFixed(0)} ms`);
await browser.close();
await server.close();
