// The page around the game: sizes the canvas, picks the pictures for it,
// loads the game, and hands it the browser's frames, touches, keys and
// visibility. The game itself is huemunch.js / huemunch.wasm (see
// src/platform/web/BrowserRunner.cpp for the functions called here).
'use strict';
(function () {
  const BUILD = window.HUEMUNCH_BUILD || 'dev';
  const versioned = (file) => file + '?v=' + BUILD;
  const canvas = document.getElementById('canvas');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const noticeButton = document.getElementById('notice-button');
  const android = () => window.HueMunchAndroid;

  // --- the command line, from the URL's query -------------------------------
  // ?frame=960x640&scene=LevelScene&mode=1&level=1&autoplay&mute&renderer=software
  const query = new URLSearchParams(location.search);
  const args = ['--resources', '/resources'];
  let fixedFrame = null;
  // What the page must know before the game is there, from the game's code
  // (game-facts.js, made by the build).
  const facts = window.HUEMUNCH_FACTS;
  const frameText = query.get('frame');
  if (frameText !== null) {
    const m = /^([1-9][0-9]*)x([1-9][0-9]*)$/.exec(frameText);
    const fits = m && Number(m[1]) <= facts.maxFrameSide && Number(m[2]) <= facts.maxFrameSide;
    if (fits) fixedFrame = {width: Number(m[1]), height: Number(m[2])};
    else console.warn('huemunch: ignoring frame=' + frameText + ' (wanted WxH up to ' + facts.maxFrameSide + ', as 960x640)');
  }
  for (const name of ['scene', 'mode', 'level']) {
    const value = query.get(name);
    if (value !== null) args.push('--' + name, value);
  }
  if (query.has('autoplay') && query.get('autoplay') !== '0') args.push('--autoplay');
  if (query.has('mute') && query.get('mute') !== '0') args.push('--mute');
  // The leaderboards' service: ?scores=URL, else the page's own origin, which
  // serves it beside the game; the Android app has one only when its build
  // named it.
  const scores = query.get('scores') || (!android() && /^https?:$/.test(location.protocol) ? location.origin : '');
  if (scores) args.push('--scores', scores);
  const softwareRenderer = query.get('renderer') === 'software';

  // --- the canvas: the whole window, in device pixels --------------------------
  function frameNow() {
    if (fixedFrame) return fixedFrame;
    const ratio = window.devicePixelRatio || 1;
    return {
      width: Math.max(1, Math.round(window.innerWidth * ratio)),
      height: Math.max(1, Math.round(window.innerHeight * ratio)),
    };
  }
  function fitCanvas(frame) {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = frame.width;
    canvas.height = frame.height;
    if (fixedFrame) {
      canvas.style.width = frame.width / ratio + 'px';
      canvas.style.height = frame.height / ratio + 'px';
    } else {
      canvas.style.width = '100vw';
      canvas.style.height = '100vh';
    }
  }
  let frame = frameNow();
  fitCanvas(frame);
  args.push('--frame', frame.width + 'x' + frame.height);

  // Start-up's rule: the pictures are chosen by the height of the frame the
  // game draws in, the largest rectangle on the canvas no longer than the
  // game's widest shape either way.
  const [long, short] = facts.frameShape;
  const frameHeight = frame.height * short > frame.width * long ? Math.floor(frame.width * long / short) : frame.height;
  const folder = facts.folders.find((f) => f.upTo === null || frameHeight <= f.upTo).name;

  // --- the host (the Android app's activity, or the console) -------------------
  function hostCall(name) {
    const app = android();
    if (app && typeof app[name] === 'function') app[name]();
    else console.log('host: ' + name);
  }
  const hostClasses = {
    'org/huemunch/AppActivity': {
      showAd() { hostCall('showAd'); },
      hideAd() { hostCall('hideAd'); },
    },
  };

  // --- the game's end, and failures ------------------------------------------
  let running = false;
  let ended = false;
  function showNotice(text, button) {
    noticeText.textContent = text;
    noticeButton.style.display = button ? '' : 'none';
    notice.classList.add('shown');
    if (button) noticeButton.focus();
  }
  noticeButton.addEventListener('click', () => location.reload());
  function gameEnded() {
    if (ended) return;
    ended = true;
    running = false;
    const app = android();
    if (app && typeof app.gameEnded === 'function') app.gameEnded();
    else showNotice('The game has ended.', true);
  }
  function isExit(e) {
    return e && (e.name === 'ExitStatus' || e === 'unwind');
  }

  // --- measurements for benchmarks and tests ------------------------------------
  // afterFirstFrame: the data packages asked for only once the first frame is
  // drawn; soundsAt: when the sounds were handed to the game.
  const stats = {build: BUILD, folder, startedAt: performance.now(), firstFrameAt: null, frameWork: [],
                 afterFirstFrame: [], soundsAt: null};

  // --- the frame loop -------------------------------------------------------------
  function onFrame(timestamp) {
    if (!running) return;
    const started = performance.now();
    try {
      Module._hm_frame(timestamp);
    } catch (e) {
      if (isExit(e)) {
        gameEnded();
        return;
      }
      throw e;
    }
    const work = performance.now() - started;
    if (stats.firstFrameAt === null) {
      stats.firstFrameAt = performance.now();
      loadSounds();
    }
    else if (stats.frameWork.length < 100000) stats.frameWork.push(work);
    requestAnimationFrame(onFrame);
  }
  // A call into the game that may end it (Back).
  function call(fn) {
    if (!running) return;
    try {
      fn();
    } catch (e) {
      if (isExit(e)) gameEnded();
      else throw e;
    }
  }

  // --- touches and the mouse ------------------------------------------------------
  // Touch ids are small numbers, the lowest free one for each new finger, as a
  // phone reports them; the mouse's left button is touch 0.
  // The phases' numbers and the keys' come from the game once it runs.
  let phase = {};
  const touchIds = new Map();  // browser identifier -> game id
  let mouseHeld = false;
  let lastTouchAt = -Infinity;
  function freeId() {
    const used = new Set(touchIds.values());
    if (mouseHeld) used.add(0);
    let id = 0;
    while (used.has(id)) ++id;
    return id;
  }
  function pixel(clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    return {
      x: (clientX - r.left) * (canvas.width / (r.width || 1)),
      y: (clientY - r.top) * (canvas.height / (r.height || 1)),
    };
  }
  function send(phase, id, clientX, clientY) {
    const p = pixel(clientX, clientY);
    call(() => Module._hm_touch(phase, id, p.x, p.y));
  }
  function onTouch(event) {
    event.preventDefault();  // no mouse events made up from this touch
    lastTouchAt = performance.now();
    for (const t of event.changedTouches) {
      if (event.type === 'touchstart') {
        if (touchIds.has(t.identifier)) continue;
        const id = freeId();
        touchIds.set(t.identifier, id);
        send(phase.began, id, t.clientX, t.clientY);
      } else if (touchIds.has(t.identifier)) {
        const id = touchIds.get(t.identifier);
        if (event.type === 'touchmove') {
          send(phase.moved, id, t.clientX, t.clientY);
        } else {
          touchIds.delete(t.identifier);
          send(event.type === 'touchend' ? phase.ended : phase.cancelled, id, t.clientX, t.clientY);
        }
      }
    }
  }
  for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
    canvas.addEventListener(type, onTouch, {passive: false});

  // Mouse events that a touch made up are not a second touch.
  function fromTouch(event) {
    return (event.sourceCapabilities && event.sourceCapabilities.firesTouchEvents) ||
        performance.now() - lastTouchAt < 800;
  }
  canvas.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || fromTouch(event) || mouseHeld) return;
    if (new Set(touchIds.values()).has(0)) return;
    mouseHeld = true;
    send(phase.began, 0, event.clientX, event.clientY);
  });
  window.addEventListener('mousemove', (event) => {
    if (mouseHeld && !fromTouch(event)) send(phase.moved, 0, event.clientX, event.clientY);
  });
  window.addEventListener('mouseup', (event) => {
    if (event.button !== 0 || !mouseHeld) return;
    mouseHeld = false;
    send(phase.ended, 0, event.clientX, event.clientY);
  });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // --- keys: each press and release goes to the game, which knows what they
  // do (Left/A and Right/D hold a finger on a play field, M is sound, the
  // phone's keys act when let go) ---------------------------------------------
  let keyCodes = {};
  function keyCode(event) {
    return keyCodes[event.code] || keyCodes[event.key] || 0;
  }
  // Keys held when the page loses the keyboard never report their release.
  window.addEventListener('blur', () => call(() => Module._hm_keys_lost()));
  window.addEventListener('keydown', (event) => {
    if (notice.classList.contains('shown')) return;
    const code = keyCode(event);
    if (!code || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    if (!event.repeat) call(() => Module._hm_key_down(code));
  });
  window.addEventListener('keyup', (event) => {
    if (notice.classList.contains('shown')) return;
    const code = keyCode(event);
    if (!code) return;
    event.preventDefault();
    call(() => Module._hm_key_up(code));
  });

  // --- sound: a browser lets a page play only after the player's first
  // touch, click or key; that one unlocks it -------------------------------------
  const unlockEvents = ['touchend', 'mousedown', 'pointerup', 'keydown'];
  function stopUnlocking() {
    for (const type of unlockEvents) window.removeEventListener(type, unlockAudio, true);
  }
  function unlockAudio() {
    const context = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (!context) return;  // not open yet: the next gesture tries again
    if (context.state === 'running') {
      stopUnlocking();
      return;
    }
    context.resume().then(() => {
      if (context.state === 'running') stopUnlocking();
    }).catch(() => {});
  }
  for (const type of unlockEvents) window.addEventListener(type, unlockAudio, true);

  // --- background and foreground ----------------------------------------------------
  let inBackground = false;
  function background() {
    if (inBackground || !running) return;
    inBackground = true;
    // Fingers still down when the page goes are lifted, as a phone cancels
    // the touches of an app that leaves the screen.
    for (const id of touchIds.values()) call(() => Module._hm_touch(phase.cancelled, id, 0, 0));
    touchIds.clear();
    if (mouseHeld) call(() => Module._hm_touch(phase.cancelled, 0, 0, 0));
    mouseHeld = false;
    call(() => Module._hm_background());
  }
  function foreground() {
    if (!inBackground || !running) return;
    inBackground = false;
    call(() => Module._hm_foreground());
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') background();
    else foreground();
  });
  window.addEventListener('pagehide', background);
  window.addEventListener('pageshow', (event) => {
    if (event.persisted && document.visibilityState !== 'hidden') foreground();
  });

  // --- resizing and rotation ------------------------------------------------------
  let resizeQueued = false;
  function refit() {
    resizeQueued = false;
    if (fixedFrame) return;
    const next = frameNow();
    if (next.width === frame.width && next.height === frame.height) return;
    frame = next;
    fitCanvas(frame);
    call(() => Module._hm_resize(frame.width, frame.height));
  }
  function queueRefit() {
    if (resizeQueued) return;
    resizeQueued = true;
    requestAnimationFrame(refit);
  }
  window.addEventListener('resize', queueRefit);
  window.addEventListener('orientationchange', queueRefit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', queueRefit);

  // --- what the page offers to its host (the Android app) and to tests -----------
  window.HueMunch = {
    background,
    foreground,
    back() { call(() => Module._hm_key(keyCodes.back)); },
    snapshot() {
      if (!running && !ended) return null;
      return JSON.parse(UTF8ToString(Module._hm_snapshot()));
    },
    stats,
    get running() { return running; },
    get ended() { return ended; },
  };

  // --- loading ---------------------------------------------------------------------
  window.Module = {
    canvas,
    arguments: args,
    hostClasses,
    softwareRenderer,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    locateFile: (path) => versioned(path),
    onAbort: (what) => showNotice('The game stopped: ' + what, true),
    postRun: [() => {
      if (!Module._hm_running()) {
        showNotice('The game could not start (the console says why).', true);
        return;
      }
      phase = JSON.parse(UTF8ToString(Module._hm_touch_phases()));
      keyCodes = JSON.parse(UTF8ToString(Module._hm_key_codes()));
      running = true;
      stats.runningAt = performance.now();
      if (document.visibilityState === 'hidden') background();
      requestAnimationFrame(onFrame);
    }],
  };
  function load(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error('could not load ' + src));
      document.body.appendChild(s);
    });
  }
  // The data packages first: each registers itself with the module before the
  // game's runtime starts, so main() runs only when the files are there. The
  // sounds are not needed for the first picture, so they come after it: their
  // package then adds its files to the running game, and the game loads them
  // once the last file is in (no run dependency is left).
  const packages = ['fonts', folder];
  Promise.all(packages.map((p) => load(versioned(p + '.js'))))
    .then(() => load(versioned('huemunch.js')))
    .catch((e) => showNotice('The game could not be loaded: ' + e.message + '.', true));
  let soundsAsked = false;
  function loadSounds() {
    if (soundsAsked) return;
    soundsAsked = true;
    stats.afterFirstFrame.push('sounds');
    Module.monitorRunDependencies = (left) => {
      if (left === 0 && running) {
        Module.monitorRunDependencies = null;
        call(() => Module._hm_sounds_arrived());
        stats.soundsAt = performance.now();
      }
    };
    load(versioned('sounds.js')).catch((e) => console.warn('huemunch: no sound: ' + e.message));
  }

  // --- offline: the service worker (not in the Android app, which has the files) --
  if (!android() && 'serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').then((registration) => {
      // A new build's worker is looked for at every visit.
      registration.update().catch(() => {});
      return navigator.serviceWorker.ready;
    }).then(() => {
      // This visit's pictures, so the next one can start without the network.
      return caches.open('huemunch-' + BUILD)
        .then((cache) => cache.addAll([...packages, 'sounds'].flatMap((p) => [versioned(p + '.js'), versioned(p + '.data')])));
    }).catch((e) => console.warn('huemunch: no offline copy: ' + e));
  }
})();
