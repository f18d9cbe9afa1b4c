// The web build as the Android app carries and runs it.
//
// The package: tools/android-apk.sh builds HueMunch.apk around this very
// site, and tests/android_apk.sh looks at it with the tools a store or a phone
// uses (signature, manifest, dex, assets byte for byte against the site).
//
// The page: served from the app's origin out of the site folder, as the
// activity answers it from its assets, with a stand-in for the activity's
// JavaScript interface that records what the page asks of it. The game must
// ask the activity, not its console stand-ins, to show and hide the
// advertisement, and Back must end the game by telling the activity.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {launch, site, tap, waitForFirstFrame} from './support.mjs';

const source = process.env.HUEMUNCH_SOURCE_DIR ?? path.resolve('.');

test('the Android package carries this site and passes its checks', () => {
  const out = execFileSync('bash', [path.join(source, 'tests', 'android_apk.sh')], {
    encoding: 'utf8',
    env: {...process.env, HUEMUNCH_SITE: site, HUEMUNCH_ANDROID_OUT: path.join(path.dirname(site), 'android')},
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  assert.match(out, new RegExp(`^site: ${site.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, 'm'));
});

// The activity's origin and start page, and the MIME types it sends.
const origin = 'https://appassets.androidplatform.net';
const types = {
  html: 'text/html', js: 'text/javascript', mjs: 'text/javascript', wasm: 'application/wasm',
  json: 'application/json', webmanifest: 'application/manifest+json', css: 'text/css',
  txt: 'text/plain', png: 'image/png', svg: 'image/svg+xml', ico: 'image/x-icon',
  ttf: 'font/ttf', woff2: 'font/woff2',
};

async function servePackagedSite(context) {
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== origin) return route.fulfill({status: 403, body: ''}); // the app never leaves it
    let file = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    if (file === '' || file.endsWith('/')) file += 'index.html';
    const full = path.join(site, file);
    if (!full.startsWith(site + path.sep) || !fs.existsSync(full) || !fs.statSync(full).isFile()) {
      return route.fulfill({status: 404, body: ''});
    }
    return route.fulfill({
      status: 200,
      contentType: types[path.extname(file).slice(1).toLowerCase()] ?? 'application/octet-stream',
      headers: {'Cache-Control': 'no-cache'},
      body: fs.readFileSync(full),
    });
  });
}

// A fresh context (fresh storage) with the stand-in activity, the game
// started on its main menu.
async function openInApp(browser, query = '', scene = 'MainMenuScene') {
  const context = await browser.newContext({viewport: {width: 960, height: 640}, deviceScaleFactor: 1, hasTouch: true});
  await servePackagedSite(context);
  await context.addInitScript(() => {
    window.activityCalls = [];
    window.HueMunchAndroid = {
      showAd() { window.activityCalls.push('showAd'); },
      hideAd() { window.activityCalls.push('hideAd'); },
      gameEnded() { window.activityCalls.push('gameEnded'); },
      buzz() { window.activityCalls.push('buzz'); },
    };
    // The app's WebView has no vibration of its own for the page.
    navigator.vibrate = () => {
      window.activityCalls.push('navigator.vibrate');
      return true;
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
  page.lines = [];
  page.on('console', (m) => page.lines.push(m.text()));
  page.on('pageerror', (e) => page.lines.push('pageerror: ' + e.message));
  await page.goto(`${origin}/index.html${query}`);
  await waitForFirstFrame(page);
  await page.waitForFunction((name) => window.HueMunch.snapshot()?.scene === name, scene, {timeout: 20000});
  return {context, page};
}

// What the activity has been asked, once `count` calls are in and a moment
// has passed for any that shouldn't come.
async function activityCalls(page, count) {
  await page.waitForFunction((n) => window.activityCalls.length >= n, count, {timeout: 5000}).catch(() => {});
  await page.waitForTimeout(200);
  return page.evaluate(() => window.activityCalls.slice());
}

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// The two ways Back reaches the game in the app: the activity handing on the
// system Back key, and a keyboard's Escape going to the WebView.
for (const back of [
  {name: 'the activity handing on Back', press: (page) => page.evaluate(() => window.HueMunch.back())},
  {name: 'Escape on a keyboard', press: (page) => page.keyboard.press('Escape')},
]) {
  test(`in the app the game asks the activity for adverts, and ${back.name} ends it there`, async () => {
    const {context, page} = await openInApp(browser);
    try {
      assert.equal(await page.evaluate(async () => window.serviceWorkerRegistered
          || (navigator.serviceWorker ? (await navigator.serviceWorker.getRegistrations()).length > 0 : false)),
      false, 'a service worker in the app');

      // What the activity does on pause and resume leaves a running game.
      await page.evaluate(() => { window.HueMunch.background(); window.HueMunch.foreground(); });
      assert.equal(await page.evaluate(() => window.HueMunch.snapshot().paused), false);

      // The main menu's top left corner is frame, not a button.
      await tap(page, 10, 10);
      assert.deepEqual(await activityCalls(page, 1), ['showAd']);

      await back.press(page);
      assert.deepEqual(await activityCalls(page, 3), ['showAd', 'hideAd', 'gameEnded']);
      assert.deepEqual(page.lines.filter((l) => /^host: /.test(l.trim()) || l.startsWith('pageerror')), [],
          'console stand-ins or page errors');
      // The activity closes now; the page shows no restart button of its own.
      assert.equal(await page.evaluate(() => document.getElementById('notice').classList.contains('shown')), false);
    } finally {
      await context.close();
    }
  });
}

test('in the app a miss buzzes through the activity', async () => {
  // Quick Run, no finger: the green monster misses the first other candy.
  const {context, page} = await openInApp(browser, '?scene=GamePlayScene', 'GamePlayScene');
  try {
    await page.waitForFunction(() => window.activityCalls.includes('buzz'), null, {timeout: 60000});
    assert.equal((await page.evaluate(() => window.activityCalls)).includes('navigator.vibrate'), false);
  } finally {
    await context.close();
  }
});
