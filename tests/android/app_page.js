// The web page as the Android app runs it: served from the app's origin
// out of the site folder (as the activity answers it from its assets), with
// a stand-in for the activity's JavaScript interface that records what the
// page asks of it. The game must ask the activity, not its console
// stand-ins, to show and hide the advertisement, and the Back key must end
// the game by telling the activity so.
//
//   node app_page.js SITE_DIR
// playwright-core is found through NODE_PATH; CHROMIUM names the browser
// (default /usr/bin/chromium).
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const site = path.resolve(process.argv[2] || 'build/web/site');
// The activity's origin and start page; the MIME types are the ones it sends.
const origin = 'https://appassets.androidplatform.net';
const types = {
  html: 'text/html', js: 'text/javascript', mjs: 'text/javascript', wasm: 'application/wasm',
  json: 'application/json', webmanifest: 'application/manifest+json', css: 'text/css',
  txt: 'text/plain', png: 'image/png', svg: 'image/svg+xml', ico: 'image/x-icon',
  ttf: 'font/ttf', woff2: 'font/woff2',
};

let passes = 0;
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (ok) passes++; else failures++;
}

async function servePackagedSite(context) {
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== origin) {
      return route.fulfill({ status: 403, body: '' }); // the app never leaves its origin
    }
    let file = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    if (file === '' || file.endsWith('/')) file += 'index.html';
    const full = path.join(site, file);
    if (!full.startsWith(site + path.sep) || !fs.existsSync(full) || !fs.statSync(full).isFile()) {
      return route.fulfill({ status: 404, body: '' });
    }
    const ext = path.extname(file).slice(1).toLowerCase();
    return route.fulfill({
      status: 200,
      contentType: types[ext] || 'application/octet-stream',
      headers: { 'Cache-Control': 'no-cache' },
      body: fs.readFileSync(full),
    });
  });
}

// Opens the page in a fresh context (fresh storage) with the stand-in
// activity, and waits until the game draws its first screen.
async function openInApp(browser) {
  const context = await browser.newContext({
    viewport: { width: 960, height: 640 }, deviceScaleFactor: 1, hasTouch: true,
  });
  await servePackagedSite(context);
  await context.addInitScript(() => {
    window.activityCalls = [];
    window.HueMunchAndroid = {
      showAd() { window.activityCalls.push('showAd'); },
      hideAd() { window.activityCalls.push('hideAd'); },
      gameEnded() { window.activityCalls.push('gameEnded'); },
    };
    // In the app the files come from the package; a service worker would
    // only keep stale copies of them.
    window.serviceWorkerRegistered = false;
    if (navigator.serviceWorker) {
      const register = navigator.serviceWorker.register.bind(navigator.serviceWorker);
      navigator.serviceWorker.register = (...args) => {
        window.serviceWorkerRegistered = true;
        return register(...args);
      };
    }
  });
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  page.on('pageerror', (e) => consoleLines.push(`page error: ${e.message}`));
  await page.goto(`${origin}/index.html`);
  // The game has started when the page says it runs and start-up has named
  // the resource folder it picked.
  const started = Date.now();
  const running = () => page.evaluate(() => !!(window.HueMunch && window.HueMunch.running
    && (!window.HueMunch.stats || window.HueMunch.stats.firstFrameAt !== null)));
  while (!(await running()) || !consoleLines.some((l) => /^In (sd|HD1|HD2)$/.test(l.trim()))) {
    if (Date.now() - started > 20000) throw new Error(`the game didn't start: ${consoleLines.join(' | ')}`);
    await page.waitForTimeout(50);
  }
  await page.waitForTimeout(300);
  return { context, page, consoleLines };
}

const calls = (page) => page.evaluate(() => window.activityCalls.slice());
async function waitForCalls(page, count) {
  await page.waitForFunction((n) => window.activityCalls.length >= n, count, { timeout: 5000 })
    .catch(() => {});
  await page.waitForTimeout(200); // and nothing more after them
  return calls(page);
}

// The two ways Back reaches the game in the app: the activity handing the
// system Back key to the page, and a keyboard's Escape going to the WebView.
const backKeys = [
  { name: 'the activity passing on Back', press: (page) => page.evaluate(() => window.HueMunch.back()) },
  { name: 'Escape on a keyboard', press: (page) => page.keyboard.press('Escape') },
];

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--use-gl=swiftshader', '--enable-unsafe-swiftshader'],
  });
  try {
    for (const back of backKeys) {
      const { context, page, consoleLines } = await openInApp(browser);
      const registered = await page.evaluate(async () => window.serviceWorkerRegistered
        || (navigator.serviceWorker ? (await navigator.serviceWorker.getRegistrations()).length > 0 : false));
      check(!registered, `${back.name}: no service worker in the app`);

      // What the activity does on pause and resume must leave a running game.
      await page.evaluate(() => { window.HueMunch.background(); window.HueMunch.foreground(); });
      await page.waitForTimeout(200);

      // The main menu's top left corner is frame, not a button.
      await page.touchscreen.tap(10, 10);
      let seen = await waitForCalls(page, 1);
      check(JSON.stringify(seen) === '["showAd"]', `${back.name}: a touch beside the buttons asks the activity for an advert: ${JSON.stringify(seen)}`);

      await back.press(page);
      seen = await waitForCalls(page, 3);
      check(JSON.stringify(seen) === '["showAd","hideAd","gameEnded"]',
        `${back.name}: Back hides the advert and ends the game through the activity: ${JSON.stringify(seen)}`);
      const standIns = consoleLines.filter((l) => /^host: (showAd|hideAd)$/.test(l.trim()));
      check(standIns.length === 0, `${back.name}: the page's console stand-ins stay quiet in the app: ${standIns.join(' | ')}`);
      const errors = consoleLines.filter((l) => l.startsWith('page error'));
      check(errors.length === 0, `${back.name}: no page errors: ${errors.join(' | ')}`);
      await context.close();
    }
  } finally {
    await browser.close();
  }
  console.log(`${passes} passed, ${failures} failed`);
  process.exit(failures ? 1 : 0);
})().catch((e) => {
  console.error(`FAIL: ${e.stack || e}`);
  process.exit(1);
});
