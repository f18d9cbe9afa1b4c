// The three browser engines a player may have (Chromium; Firefox's Gecko;
// WebKit, the engine of every iPhone browser), each behind the same small
// page interface, so one flow plays the game in all of them:
//   page.evaluate(fn, arg), page.waitForFunction(fn, arg, {timeout, polling}),
//   page.waitForTimeout(ms), page.goto(url), page.reload(),
//   page.click(x, y) and page.touch(type, [{id, x, y}]) in CSS pixels,
//   page.press(key), page.setHidden(hidden), page.canvasPng(), page.consoleLines(),
//   page.close().
// Firefox and WebKitGTK run on a virtual display of their own (WebKitGTK has
// no headless mode; Firefox has no WebGL without one) with a null audio sink
// (Firefox's AudioContext never starts without an audio server).
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {after, before} from 'node:test';

import puppeteer from 'puppeteer-core';
import {Builder, Key, Origin} from 'selenium-webdriver';

import {launch, serve, setHidden} from './support.mjs';

const firefoxBinary = process.env.HUEMUNCH_FIREFOX ?? '/usr/bin/firefox-esr';
const webkitDriver = process.env.HUEMUNCH_WEBKIT_DRIVER ?? '/usr/bin/WebKitWebDriver';
const miniBrowser = process.env.HUEMUNCH_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// How long a browser may take to open its first window.
const startTimeout = 30000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function needFile(file, packageName) {
  if (!fs.existsSync(file))
    throw new Error(`${file} is missing: ./test installs it (Debian's ${packageName})`);
}

// Rejects with `what` when `promise` takes longer than `ms`.
function within(ms, promise, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(what)), ms))),
  ]);
}

function stop(child) {
  if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
}

// A virtual X display (Xvfb picks a free display number and reports it) and
// a PulseAudio server with only a null sink, on a socket of its own.
async function startDesktop() {
  needFile('/usr/bin/Xvfb', 'xvfb');
  needFile('/usr/bin/pulseaudio', 'pulseaudio');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'huemunch-desktop-'));
  const children = [];
  const close = () => {
    children.forEach(stop);
    fs.rmSync(dir, {recursive: true, force: true});
  };
  try {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
        {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
    children.push(xvfb);
    const display = await within(10000, new Promise((resolve, reject) => {
      let text = '';
      xvfb.stdio[3].on('data', (d) => {
        text += d;
        if (text.includes('\n')) resolve(':' + text.trim());
      });
      xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with status ${code}`)));
    }), 'Xvfb did not start in 10 s');

    const socket = path.join(dir, 'audio.socket');
    const pulse = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
      '-L', 'module-null-sink', '-L', `module-native-protocol-unix auth-anonymous=1 socket=${socket}`],
    {stdio: 'ignore', env: {...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir}});
    children.push(pulse);
    const deadline = Date.now() + 10000;
    while (!fs.existsSync(socket)) {
      if (pulse.exitCode !== null || Date.now() > deadline) throw new Error('PulseAudio did not start');
      await sleep(50);
    }
    return {env: {...process.env, DISPLAY: display, PULSE_SERVER: 'unix:' + socket}, close};
  } catch (e) {
    close();
    throw e;
  }
}

// What every engine's page shares: waiting is polling the page, through
// navigations (a page being replaced can't run scripts for a moment).
class EnginePage {
  lines = [];
  async waitForFunction(fn, arg, {timeout = 30000, polling = 100} = {}) {
    const deadline = Date.now() + timeout;
    let failure = null;
    for (;;) {
      try {
        const value = await this.evaluate(fn, arg);
        if (value) return {jsonValue: async () => value};
        failure = null;
      } catch (e) {
        failure = e;
      }
      if (Date.now() > deadline)
        throw new Error(`timed out after ${timeout} ms waiting for ${fn}` + (failure ? `: ${failure.message}` : ''));
      await sleep(polling);
    }
  }
  waitForTimeout(ms) {
    return sleep(ms);
  }
  async consoleLines() {
    return this.lines;
  }
}

// --- Chromium: Debian's chromium over the DevTools protocol (playwright-core)
// Playwright's and puppeteer's pages answer to the same calls for these.
class DriverPage extends EnginePage {
  constructor(page) {
    super();
    this.page = page;
    page.on('console', (m) => this.lines.push(m.text()));
    page.on('pageerror', (e) => this.lines.push('pageerror: ' + e.message));
  }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  goto(url) { return this.page.goto(url); }
  reload() { return this.page.reload(); }
  click(x, y) { return this.page.mouse.click(x, y); }
  press(key) { return this.page.keyboard.press(key); }
}

class ChromiumPage extends DriverPage {
  constructor(context, page) {
    super(page);
    this.context = context;
  }
  canvasPng() { return this.page.locator('#canvas').screenshot(); }
  // Headless, its pages are never hidden: the page is told so.
  setHidden(hidden) { return setHidden(this.page, hidden); }
  close() { return this.context.close(); }
  async touch(type, points) {
    this.cdp ??= await this.context.newCDPSession(this.page);
    const cdpType = {down: 'touchStart', move: 'touchMove', up: 'touchEnd', cancel: 'touchCancel'}[type];
    const touchPoints = type === 'up' || type === 'cancel' ? [] : points.map((p) => ({x: p.x, y: p.y, id: p.id ?? 1}));
    await this.cdp.send('Input.dispatchTouchEvent', {type: cdpType, touchPoints});
  }
}

async function chromiumEngine() {
  const browser = await launch();
  return {
    name: 'chromium',
    async open({width, height}) {
      const context = await browser.newContext({viewport: {width, height}, hasTouch: true});
      return new ChromiumPage(context, await context.newPage());
    },
    close: () => browser.close(),
  };
}

// --- Firefox: Debian's firefox-esr over WebDriver BiDi (puppeteer-core) ------
class FirefoxPage extends DriverPage {
  fingers = new Map();  // finger id -> puppeteer's touch handle
  async canvasPng() { return Buffer.from(await (await this.page.$('#canvas')).screenshot()); }
  // Another tab in front hides it.
  async setHidden(hidden) {
    if (hidden) this.cover = await this.page.browser().newPage();
    else {
      await this.page.bringToFront();
      await this.cover?.close();
    }
    await this.waitForFunction((hidden) => document.hidden === hidden, hidden, {timeout: 10000});
  }
  close() { return this.page.close(); }
  async touch(type, points) {
    for (const p of points) {
      const id = p.id ?? 1;
      if (type === 'down') {
        this.fingers.set(id, await this.page.touchscreen.touchStart(p.x, p.y));
        continue;
      }
      const finger = this.fingers.get(id);
      if (type === 'move') await finger.move(p.x, p.y);
      else {
        this.fingers.delete(id);
        await finger.end();
      }
    }
  }
}

// `headless`: without a display, as on a machine whose graphics Firefox
// won't use, it has no WebGL.
async function firefoxEngine({headless = false} = {}) {
  needFile(firefoxBinary, 'firefox-esr');
  const desktop = headless ? {env: process.env, close() {}} : await startDesktop();
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox', protocol: 'webDriverBiDi', executablePath: firefoxBinary, headless,
      env: desktop.env, timeout: startTimeout,
    });
  } catch (e) {
    desktop.close();
    throw e;
  }
  return {
    name: 'firefox',
    async open({width, height}) {
      const page = await browser.newPage();
      await page.setViewport({width, height});
      return new FirefoxPage(page);
    },
    async close() {
      await browser.close();
      desktop.close();
    },
  };
}

// --- WebKit: Debian's WebKitGTK, its MiniBrowser through WebKitWebDriver
// (selenium-webdriver). Its WebDriver has no BiDi, so the page keeps its own
// console lines; its touch actions come to the page as mouse events, so
// touches are TouchEvents built in the page, as a touch screen sends them.
class WebKitPage extends EnginePage {
  constructor(driver, rect) {
    super();
    Object.assign(this, {driver, rect});
  }
  // selenium sends a function as its source and the argument beside it.
  evaluate(fn, arg) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments)`, arg);
  }
  goto(url) { return this.driver.get(url); }
  reload() { return this.driver.navigate().refresh(); }
  click(x, y) {
    return this.driver.actions().move({x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT})
        .press().release().perform();
  }
  press(key) {
    const k = {Escape: Key.ESCAPE, Enter: Key.ENTER, ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT}[key] ?? key;
    return this.driver.actions().keyDown(k).keyUp(k).perform();
  }
  async canvasPng() {
    return Buffer.from(await this.driver.findElement({id: 'canvas'}).takeScreenshot(), 'base64');
  }
  async consoleLines() {
    return (await this.evaluate(() => window.HueMunch?.lines ?? [])) ?? [];
  }
  close() { return this.driver.get('about:blank'); }
  // Minimised, it is hidden.
  async setHidden(hidden) {
    if (hidden) await this.driver.manage().window().minimize();
    else await this.driver.manage().window().setRect(this.rect);
    await this.waitForFunction((hidden) => document.hidden === hidden, hidden, {timeout: 10000});
  }
  touch(type, points) {
    return this.evaluate(({type, points}) => {
      const held = (window.heldTouches ??= new Map());
      const make = (p) => {
        const target = document.elementFromPoint(p.x, p.y) ?? document.body;
        const init = {identifier: p.id, target, clientX: p.x, clientY: p.y, pageX: p.x, pageY: p.y,
          screenX: p.x, screenY: p.y};
        try {
          return new Touch(init);
        } catch {
          return document.createTouch(window, target, p.id, p.x, p.y, p.x, p.y);
        }
      };
      const changed = points.map((p) => make({...p, id: p.id ?? 1}));
      for (const t of changed) {
        if (type === 'down' || type === 'move') held.set(t.identifier, t);
        else held.delete(t.identifier);
      }
      // WebKit takes the event's lists only as TouchLists, not as arrays.
      const list = (touches) => document.createTouchList(...touches);
      const eventType = {down: 'touchstart', move: 'touchmove', up: 'touchend', cancel: 'touchcancel'}[type];
      const event = new TouchEvent(eventType, {
        bubbles: true, cancelable: true, touches: list(held.values()), targetTouches: list(held.values()),
        changedTouches: list(changed),
      });
      changed[0].target.dispatchEvent(event);
    }, {type, points});
  }
}

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const {port} = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function webkitEngine() {
  needFile(webkitDriver, 'webkit2gtk-driver');
  needFile(miniBrowser, 'libwebkit2gtk-4.1-0');
  const desktop = await startDesktop();
  const port = await freePort();
  const service = spawn(webkitDriver, [`--port=${port}`, '--host=127.0.0.1'], {stdio: 'ignore', env: desktop.env});
  const end = () => {
    stop(service);
    desktop.close();
  };
  let driver;
  try {
    // Without a display the new-session request hangs instead of failing.
    driver = await within(startTimeout, (async () => {
      for (let i = 0; ; ++i) {
        try {
          return await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
            browserName: 'MiniBrowser',
            'webkitgtk:browserOptions': {binary: miniBrowser, args: ['--automation']},
          }).build();
        } catch (e) {
          // Until the driver listens.
          if (i > 50 || !/ECONNREFUSED/.test(String(e))) throw e;
          await sleep(100);
        }
      }
    })(), `WebKitWebDriver did not open MiniBrowser in ${startTimeout / 1000} s`);
  } catch (e) {
    end();
    throw e;
  }
  return {
    name: 'webkit',
    async open({width, height}) {
      // The window's outside is set; the page gets what the toolbar leaves.
      const rect = {width: width + 40, height: height + 120};
      await driver.manage().window().setRect(rect);
      return new WebKitPage(driver, rect);
    },
    async close() {
      await driver.quit().catch(() => {});
      end();
    },
  };
}

export function startEngine(name, options) {
  return {chromium: chromiumEngine, firefox: firefoxEngine, webkit: webkitEngine}[name](options);
}

// The site's server and one engine for all the tests of a file: started
// before the first test, closed after the last (game.server, game.engine).
export function servedEngine(name, options) {
  const game = {server: null, engine: null};
  before(async () => {
    game.server = await serve();
    game.engine = await startEngine(name, options);
  });
  after(async () => {
    await game.engine?.close();
    await game.server?.close();
  });
  return game;
}
