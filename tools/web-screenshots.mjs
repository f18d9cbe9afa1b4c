// The page's own screens for the README, on a 20:9 phone (915 x 412 CSS
// pixels): the loading screen part way on a slow line, the same screen when
// a file can't be had, and the game held upright.
//
//   node tools/web-screenshots.mjs [OUT]     (after the web preset is built; default docs/web)
import fs from 'node:fs';
import path from 'node:path';

import {launch, serve, waitForFirstFrame} from '../tests/web/support.mjs';

const out = path.resolve(process.argv[2] ?? 'docs/web');
fs.mkdirSync(out, {recursive: true});
const server = await serve();
const browser = await launch();
const phone = {viewport: {width: 915, height: 412}, deviceScaleFactor: 1, isMobile: true, hasTouch: true,
               serviceWorkers: 'block'};

{
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
      {offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8});
  await page.goto(server.url, {waitUntil: 'commit'});
  // About half way.
  await page.waitForFunction(() => {
    const bar = document.getElementById('loading-bar');
    return bar && Number(bar.getAttribute('aria-valuenow')) >= 45;
  }, null, {timeout: 60000, polling: 50});
  await page.screenshot({path: path.join(out, 'loading.png')});
  await context.close();
}
{
  const context = await browser.newContext(phone);
  await context.route('**/huemunch.wasm*', (route) => route.abort('internetdisconnected'));
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForSelector('#loading-retry', {state: 'visible'});
  await page.screenshot({path: path.join(out, 'loading-failed.png')});
  await context.close();
}
{
  const context = await browser.newContext({...phone, viewport: {width: 412, height: 915}});
  const page = await context.newPage();
  await page.goto(server.url);
  await waitForFirstFrame(page);
  await page.waitForTimeout(300);
  await page.screenshot({path: path.join(out, 'upright.png')});
  await context.close();
}
await browser.close();
await server.close();
console.log('web screenshots in ' + out);
