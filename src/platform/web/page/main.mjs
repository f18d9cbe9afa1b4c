// The page around the game: sizes the canvas, picks the pictures for it,
// loads the game, and hands it the browser's frames, touches, keys and
// visibility. The game itself is huemunch.js / huemunch.wasm (see
// src/platform/web/BrowserRunner.cpp for the functions called here).
//
// This module puts the page's parts together; each owns its own state:
//   game.mjs     the command line, the running game and the calls into it, its frames, the notice
//   input.mjs    touches, mouse and keys
//   canvas.mjs   the canvas's size and the safe area as the window changes
//   host.mjs     the Android app or browser tab around the game, and window.HueMunch
//   progress.mjs  the bytes counted for the loading screen and the waiting bar
//   loading.mjs  which files are fetched when, and the picture folder in use
//   offline.mjs  the service worker and what it keeps
// index.html (before any of these) has made the first requests and holds
// the frame and folder rule (HueMunchStart) and the loading screen
// (HueMunchLoading); files.js fetches, counts and writes files
// (HueMunchFiles). index.html's import map gives each module its build's
// name (canvas.mjs?v=BUILD), so that a page never runs another build's.
import {CanvasFit} from './canvas.mjs';
import {Notice, RunningGame, commandLine, runFrames} from './game.mjs';
import {Host, Lifecycle, keepConsoleLines, pageApi} from './host.mjs';
import {Input} from './input.mjs';
import {Loader, scriptLoader} from './loading.mjs';
import {OfflineCopy} from './offline.mjs';
import {FirstFrameBytes, WaitingBar} from './progress.mjs';

const lines = keepConsoleLines(console, window);
const BUILD = window.HUEMUNCH_BUILD || 'dev';
const versioned = (file) => file + '?v=' + BUILD;
const canvas = document.getElementById('canvas');
const android = () => window.HueMunchAndroid;
const now = () => performance.now();
const requestFrame = (fn) => requestAnimationFrame(fn);

// The frame and the picture folder, as index.html chose them for its first
// requests; what the page must know before the game is there, from the
// game's code (tools/PageFacts.cpp).
const start = window.HueMunchStart;
const facts = window.HUEMUNCH_FACTS;
if (start.ignoredFrame !== null)
  console.warn('huemunch: ignoring frame=' + start.ignoredFrame + ' (wanted WxH up to ' + facts.maxFrameSide + ', as 960x640)');
const {args, softwareRenderer, textFirst} =
    commandLine(new URLSearchParams(location.search), {frame: start.frame, inApp: !!android(), location});

// Measurements for benchmarks and tests. soundsAt: when the sounds were
// handed to the game. afterFirstFrame: the files asked for only once the
// first frame is drawn; textAt: when the text library and the fonts were
// handed to the game after it; filesAt: when every picture and font was in.
const stats = {build: BUILD, folder: start.folder, startedAt: now(), firstFrameAt: null, frameWork: [],
               afterFirstFrame: [], soundsAt: null, textAt: null, filesAt: null, buzzes: 0};

// The game's Module: what huemunch.js finds when it comes. Its call-backs
// are filled in below.
const module = window.Module = {};
const host = new Host({app: android, navigator, console, stats});
const notice = new Notice(document, location);
const game = new RunningGame(module, {
  text: (pointer) => UTF8ToString(pointer),
  onEnd: () => {
    if (!host.tellEnded()) notice.show('The game has ended.', true);
  },
});
const input = new Input({canvas, game, now, noticeShown: () => notice.shown});
input.listen(window);
const lifecycle = new Lifecycle(game, input);
lifecycle.listen(window, document);
new CanvasFit(start, game, requestFrame).listen(window);
window.HueMunch = pageApi({game, lifecycle, stats, lines});

const offline = new OfflineCopy({
  navigator, secure: window.isSecureContext, inApp: () => !!android(), folders: facts.folders.map((f) => f.name),
  versioned, stats, console,
});
const waiting = new WaitingBar({
  bar: document.getElementById('waiting'), fill: document.getElementById('waiting-fill'),
  text: document.getElementById('waiting-text'),
});
const loader = new Loader({
  files: window.HueMunchFiles, start, versioned, stats, firstBytes: new FirstFrameBytes(window.HueMunchLoading),
  waiting, screen: window.HueMunchLoading,
  page: {sizes: window.HUEMUNCH_SIZES || {}, firstPictures: window.HUEMUNCH_FIRST || {}, next: window.HUEMUNCH_NEXT || {}},
  module, game, loadScript: scriptLoader(document), scope: window, console,
  onAllFiles: (index, folder) => {
    offline.register();
    offline.keep(index, folder);
  },
});
loader.begin(textFirst);

Object.assign(module, {
  canvas,
  arguments: args,
  hostClasses: host.classes(),
  softwareRenderer,
  safeInsets: start.insets,
  fontsComeLater: !textFirst,
  noTextTaps: window.HUEMUNCH_NO_TEXT || {},
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  locateFile: (path) => versioned(path),
  instantiateWasm: (imports, receive) => loader.instantiateGame(imports, receive),
  preRun: [() => loader.beforeMain()],
  onAbort: (what) => notice.show('The game stopped: ' + what, true),
  postRun: [() => {
    if (!module._hm_running()) {
      notice.show('The game could not start (the console says why).', true);
      return;
    }
    game.start();
    stats.runningAt = now();
    if (document.visibilityState === 'hidden') lifecycle.background();
    loader.loadWanted().catch(loader.fail);
    runFrames(game, {
      stats, now, requestFrame,
      onFirstFrame: () => {
        window.HueMunchLoading.done();
        loader.loadRest();
      },
      afterFrame: () => {
        const waits = module._hm_waiting();
        waiting.show(waits, now());
        if (waits) loader.hurry();
      },
    });
  }],
});
loader.loadGame();
