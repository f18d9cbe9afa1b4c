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

  // The page's own copy of what it says on the console (the last lines),
  // for a browser whose automation can't read the console (WebKitGTK's).
  const lines = [];
  const keepLine = (text) => {
    lines.push(text);
    if (lines.length > 500) lines.shift();
  };
  for (const level of ['log', 'info', 'warn', 'error']) {
    const original = console[level];
    console[level] = (...parts) => {
      keepLine(parts.join(' '));
      original.apply(console, parts);
    };
  }
  window.addEventListener('error', (event) => keepLine('pageerror: ' + event.message));

  // --- the command line, from the URL's query -------------------------------
  // ?frame=960x640&scene=LevelScene&mode=1&level=1&autoplay&mute&renderer=software
  const query = new URLSearchParams(location.search);
  const args = ['--resources', '/resources'];
  // The frame and the picture folder, as index.html chose them for its first
  // requests; what the page must know before the game is there, from the
  // game's code (tools/PageFacts.cpp).
  const start = window.HueMunchStart;
  const facts = window.HUEMUNCH_FACTS;
  const fixedFrame = start.fixedFrame;
  if (start.ignoredFrame !== null)
    console.warn('huemunch: ignoring frame=' + start.ignoredFrame + ' (wanted WxH up to ' + facts.maxFrameSide + ', as 960x640)');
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
  // The canvas, the safe area and the picture folder: index.html's (one rule
  // for its first requests and for this page).
  const frameNow = start.frameNow;
  const fitCanvas = start.fitCanvas;
  const safeInsetsNow = start.safeInsetsNow;
  let frame = start.frame;
  let insets = start.insets;
  args.push('--frame', frame.width + 'x' + frame.height);
  // Offline, another folder may be all there is (see pictureIndex below).
  let folder = start.folder;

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
      // A miss: the Android app's vibrator, or the browser's (the app's
      // WebView has none).
      buzz() {
        const app = android();
        if (app && typeof app.buzz === 'function') app.buzz();
        else if (typeof navigator.vibrate === 'function') navigator.vibrate(60);
        stats.buzzes++;
      },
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
  // soundsAt: when the sounds were handed to the game.
  // afterFirstFrame: the files asked for only once the first frame is drawn;
  // textAt: when the text library and the fonts were handed to the game
  // after it; filesAt: when every picture and font was in.
  const stats = {build: BUILD, folder, startedAt: performance.now(), firstFrameAt: null, frameWork: [],
                 afterFirstFrame: [], soundsAt: null, textAt: null, filesAt: null, buzzes: 0};

  // --- the frame loop -------------------------------------------------------------
  function onFrame(timestamp) {
    if (!running) return;
    const started = performance.now();
    let drew = 0;
    try {
      drew = Module._hm_frame(timestamp);
    } catch (e) {
      if (isExit(e)) {
        gameEnded();
        return;
      }
      throw e;
    }
    const work = performance.now() - started;
    if (stats.firstFrameAt !== null) {
      const waiting = Module._hm_waiting();
      showWaiting(waiting);
      if (waiting) hurry();
    }
    if (stats.firstFrameAt === null) {
      if (!drew) {
        requestAnimationFrame(onFrame);
        return;
      }
      stats.firstFrameAt = performance.now();
      window.HueMunchLoading.done();
      loadRest();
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
    if (document.visibilityState === 'hidden') {
      background();
    } else {
      foreground();
      retryScores();
    }
  });
  // Back online (or shown again, when a phone may have changed networks):
  // the games waiting for the leaderboard go at once, not at their next try.
  function retryScores() {
    if (running) call(() => Module._hm_scores_retry());
  }
  window.addEventListener('online', retryScores);
  window.addEventListener('pagehide', background);
  window.addEventListener('pageshow', (event) => {
    if (event.persisted && document.visibilityState !== 'hidden') foreground();
  });

  // --- resizing and rotation ------------------------------------------------------
  // The insets are read again with the size, and on their own: turning a
  // phone over (the notch from one side to the other) changes them and not
  // the size, and a browser may move its visual viewport without a resize.
  let resizeQueued = false;
  function refit() {
    resizeQueued = false;
    const next = frameNow();
    const resized = next.width !== frame.width || next.height !== frame.height;
    if (resized) {
      frame = next;
      fitCanvas(frame);
      call(() => Module._hm_resize(frame.width, frame.height));
    }
    const now = safeInsetsNow();
    if (!resized && ['left', 'top', 'right', 'bottom'].every((side) => now[side] === insets[side])) return;
    insets = now;
    call(() => Module._hm_safe_area(insets.left, insets.top, insets.right, insets.bottom));
  }
  function queueRefit() {
    if (resizeQueued) return;
    resizeQueued = true;
    requestAnimationFrame(refit);
  }
  window.addEventListener('resize', queueRefit);
  // A turn's new insets may come a moment after its event.
  window.addEventListener('orientationchange', () => {
    queueRefit();
    setTimeout(queueRefit, 250);
  });
  if (screen.orientation) screen.orientation.addEventListener('change', queueRefit);
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', queueRefit);
    window.visualViewport.addEventListener('scroll', queueRefit);
  }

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
    lines,
    get running() { return running; },
    get ended() { return ended; },
  };

  // --- loading ---------------------------------------------------------------------
  // Before the first frame only what the first screen draws: the game itself,
  // the index of its picture folder, and the pictures the screen asks for
  // (the main menu draws no text, so the fonts wait unless ?scene opens
  // another screen). The rest of the folder, the fonts and the sounds follow
  // the first frame; until they are in, a screen waits for its pictures, and
  // a touch or key for the fonts.
  const files = window.HueMunchFiles;
  const loading = window.HueMunchLoading;
  const sizes = window.HUEMUNCH_SIZES || {};
  const counted = new Map();  // file -> [loaded, total]
  function counter(name, total = 0) {
    counted.set(name, [0, total]);
    const show = () => {
      let loaded = 0, all = 0;
      for (const [l, t] of counted.values()) {
        loaded += l;
        all += Math.max(l, t);
      }
      loading.progress(loaded, all);
    };
    show();
    return (loaded, size) => {
      counted.set(name, [loaded, Math.max(total, size)]);
      show();
    };
  }
  let failed = false;
  function failLoading(e) {
    if (failed || stats.firstFrameAt !== null) return;
    failed = true;
    console.warn('huemunch: ' + e.message);
    loading.failed('The game could not be loaded: ' + e.message + '.');
  }
  const textFirst = query.has('scene') && query.get('scene') !== 'MainMenuScene';
  const packages = {};  // name -> promise of {index, data}
  function loadPackage(name, later) {
    if (!packages[name]) {
      if (later) stats.afterFirstFrame.push(...(name === folder ? [] : [name + '.json']), name + '.data');
      const index = name === folder ? pictureIndex : files.fetchJson(versioned(name + '.json'));
      packages[name] = index.then((ix) => {
        const size = ix.files.reduce((n, e) => Math.max(n, e.offset + e.size), 0);
        return files.fetchBytes(versioned(name + '.data'), (later ? restCounter : counter)(name + '.data', size))
          .then((data) => ({index: ix, data}));
      });
    }
    return packages[name];
  }
  // After the first frame: what a waiting screen waits for, shown in a thin
  // bar once the wait is long enough to be seen.
  const waitingBar = document.getElementById('waiting');
  const rest = new Map();  // file -> [loaded, total]
  function restCounter(name, total) {
    rest.set(name, [0, total]);
    if (waitedFor) waitedFor.add(name);
    return (loaded, size) => rest.set(name, [loaded, Math.max(total, size)]);
  }
  // The bar counts the files on their way when the wait began (and those
  // asked for since): what the screen can be waiting for.
  let waitingSince = null;
  let waitedFor = null;  // Set of file names
  function showWaiting(waiting) {
    if (!waiting) {
      waitingSince = waitedFor = null;
      waitingBar.classList.remove('shown');
      return;
    }
    const now = performance.now();
    if (waitingSince === null) {
      waitingSince = now;
      waitedFor = new Set([...rest].filter(([, [l, t]]) => l < t || t === 0).map(([name]) => name));
    }
    if (now - waitingSince < 250) return;
    let loaded = 0, total = 0;
    for (const [name, [l, t]] of rest) {
      if (!waitedFor.has(name)) continue;
      loaded += l;
      total += Math.max(l, t);
    }
    document.getElementById('waiting-fill').style.width = (total ? 100 * loaded / total : 0).toFixed(1) + '%';
    document.getElementById('waiting-text').textContent =
        total ? Math.round(loaded / 1024) + ' of ' + Math.round(total / 1024) + ' KB' : '';
    waitingBar.classList.add('shown');
  }
  // The folder's index; when it can't be had (offline at a size whose
  // pictures were never kept: a player who saves data keeps one folder), the
  // nearest folder that can, and the game plays with that one at any size.
  const pictureIndex = (() => {
    const tryFolder = (name, others, first) => files.fetchJson(versioned(name + '.json'), counter(name + '.json'))
      .then((ix) => {
        if (name !== start.folder) {
          console.warn('huemunch: no ' + start.folder + ' pictures to be had; playing with ' + name + "'s");
          folder = stats.folder = name;
        }
        return ix;
      }, (e) => (others.length ? tryFolder(others[0], others.slice(1), first || e) : Promise.reject(first || e)));
    return tryFolder(folder, start.otherFolders(folder), null);
  })();
  // The WebAssembly from the start, beside huemunch.js rather than after it.
  const wasmBytes = files.fetchBytes(versioned('huemunch.wasm'), counter('huemunch.wasm', sizes['huemunch.wasm']));
  wasmBytes.catch(() => {});  // said when the game takes it
  // The first screen's pictures from the start too, as the build found them
  // (index.html asked for them); the game's own list, once it runs, fetches
  // whatever this missed.
  const pictureFetches = new Map();  // file in the site -> promise of its bytes
  function fetchPicture(file, size = 0) {
    if (!pictureFetches.has(file)) pictureFetches.set(file, files.fetchBytes(versioned(file), counter(file, size)));
    return pictureFetches.get(file);
  }
  for (const file of start.pictures) fetchPicture(file).catch(() => {});  // said when the game asks for it
  const firstPictures = window.HUEMUNCH_FIRST || {};
  // The text library (SDL2_ttf in a WebAssembly of its own): with the fonts,
  // as only text needs it.
  let textLibrary = null;
  function loadTextLibrary(later) {
    if (!textLibrary) {
      if (later) stats.afterFirstFrame.push('huemunch-text.js', 'huemunch-text.wasm');
      const wasm = files.fetchBytes(versioned('huemunch-text.wasm'),
                                    (later ? restCounter : counter)('huemunch-text.wasm', sizes['huemunch-text.wasm']));
      wasm.catch(() => {});  // said below
      textLibrary = load(versioned('huemunch-text.js')).then(() => new Promise((resolve, reject) => {
        window.HueMunchText({
          locateFile: (path) => versioned(path),
          instantiateWasm(imports, receive) {
            wasm.then((bytes) => WebAssembly.instantiate(bytes, imports))
              .then((result) => receive(result.instance, result.module))
              .catch((e) => reject(e instanceof WebAssembly.CompileError || e instanceof WebAssembly.LinkError
                ? new Error('huemunch-text.wasm is damaged') : e));
            return {};
          },
        }).then(resolve, reject);
      })).then((library) => {
        Module.textLibrary = library;
      });
      textLibrary.catch(() => (textLibrary = null));  // asked for again
    }
    return textLibrary;
  }
  const fontsFirst = textFirst ? Promise.all([loadPackage('fonts', false), loadTextLibrary(false)]).then(([fonts]) => fonts) : null;
  window.Module = {
    canvas,
    arguments: args,
    hostClasses,
    softwareRenderer,
    safeInsets: insets,
    fontsComeLater: !textFirst,
    noTextTaps: window.HUEMUNCH_NO_TEXT || {},
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    locateFile: (path) => versioned(path),
    // The WebAssembly, fetched by the page so that its bytes are counted.
    instantiateWasm(imports, receive) {
      wasmBytes
        .then((bytes) => WebAssembly.instantiate(bytes, imports))
        .then((result) => receive(result.instance, result.module))
        .catch((e) => failLoading(e instanceof WebAssembly.CompileError || e instanceof WebAssembly.LinkError
          ? new Error('huemunch.wasm is damaged') : e));
      return {};
    },
    // The picture sizes (and the fonts, when the first screen has text)
    // before main(), so that the first screen is laid out as it will be drawn.
    preRun: [() => {
      Module.addRunDependency('huemunch-first-files');
      Promise.all([pictureIndex, fontsFirst]).then(([ix, fonts]) => {
        // The picture folder is there from the start; its files come in later.
        Module.FS_createPath('/', files.root.slice(1) + '/' + folder, true, true);
        Module.pictureFolder = folder;
        Module.pictureIndex = ix.files.filter((e) => e.width > 0);
        if (fonts) files.unpack(Module, fonts.index, fonts.data);
        Module.removeRunDependency('huemunch-first-files');
      }).catch(failLoading);
    }],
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
      loadWanted().catch(failLoading);
      requestAnimationFrame(onFrame);
    }],
  };
  // The first screen's pictures, one by one.
  function loadWanted() {
    return pictureIndex.then((ix) => {
      const bySize = new Map(ix.files.map((e) => [files.root + '/' + e.path, e.size]));
      const wanted = UTF8ToString(Module._hm_pictures_wanted()).split('\n').filter((p) => p);
      return Promise.all(wanted.map((path) => {
        const file = path.slice(files.root.length + 1);
        return fetchPicture(file, bySize.get(path)).then((bytes) => {
          files.write(Module, path, bytes);
          call(() => Module._hm_picture_arrived());
        });
      }));
    });
  }
  // After the first frame, in the order the player can reach them: the
  // pictures of the screens a tap away from the one the player is on, then
  // (from where the player is by then) of the nearest screens whose pictures
  // are still missing, and so on; the text library and the fonts from the
  // second batch on, as the screens a tap away from the first may draw no
  // text (and a tap that opens text waits for them). Then the rest of the
  // folder, each picture on its own, then the sounds. Whatever a waiting
  // screen or tap waits for is asked for at once, ahead of that order. What
  // can't be had is asked for again a little later, for as long as the page
  // is open: a screen may be waiting for it.
  function screensByTaps(from) {
    const next = window.HUEMUNCH_NEXT || {};
    const seen = new Set([from]);
    const rings = [];
    for (let ring = [from]; ring.length;) {
      ring = [...new Set(ring.flatMap((scene) => next[scene] || []))].filter((scene) => !seen.has(scene));
      for (const scene of ring) seen.add(scene);
      if (ring.length) rings.push(ring);
    }
    return rings;
  }
  const retrying = (what, attempt = 0) => what().catch((e) => {
    const wait = Math.min(15000, 1000 * 2 ** attempt);
    console.warn('huemunch: ' + e.message + '; trying again in ' + wait / 1000 + ' s');
    return new Promise((resolve) => setTimeout(resolve, wait)).then(() => retrying(what, attempt + 1));
  });
  // Pictures of the folder (their paths in the site), each fetched once.
  function fetchLater(list, sizeOf) {
    return Promise.all(list.filter((file) => !pictureFetches.has(file)).map((file) => {
      stats.afterFirstFrame.push(file);
      const count = restCounter(file, sizeOf.get(file));
      const got = retrying(() => files.fetchBytes(versioned(file), count));
      pictureFetches.set(file, got);
      return got.then((bytes) => {
        files.write(Module, files.root + '/' + file, bytes);
        call(() => Module._hm_picture_arrived());
      });
    }));
  }
  let hurry = () => {};  // set once the folder's index is in
  function loadRest() {
    const get = (what) => retrying(() => loadPackage(what, true).catch((e) => {
      delete packages[what];
      throw e;
    })).then(({index, data}) => files.unpack(Module, index, data));
    const byScreen = (firstPictures[folder] || firstPictures['*'] || {});
    const picturesOf = (scenes) => [...new Set(scenes.flatMap((scene) => byScreen[scene] || []))]
      .map((name) => folder + '/' + name);
    pictureIndex.then(async (ix) => {
      const sizeOf = new Map(ix.files.map((e) => [e.path, e.size]));
      let text = null;
      const startText = () => text || (text = Promise.all([get('fonts'), retrying(() => loadTextLibrary(true))])
        .then(() => {
          stats.textAt = performance.now();
          call(() => Module._hm_fonts_arrived());
        }));
      hurry = () => {
        const wanted = UTF8ToString(Module._hm_pictures_wanted()).split('\n').filter((p) => p)
          .map((p) => p.slice(files.root.length + 1));
        if (wanted.length) fetchLater(wanted, sizeOf);
        else startText();
      };
      const missing = (scenes) => picturesOf(scenes).filter((file) => !pictureFetches.has(file));
      for (let batch = 0; ; ++batch) {
        const ring = screensByTaps(UTF8ToString(Module._hm_screen()) || start.firstScreen)
          .find((scenes) => missing(scenes).length);
        if (!ring) break;
        const got = fetchLater(missing(ring), sizeOf);
        await (batch === 0 ? got : Promise.all([got, startText()]));
      }
      await Promise.all([fetchLater(ix.files.map((e) => e.path), sizeOf), startText()]);
      stats.filesAt = performance.now();
      call(() => Module._hm_files_complete());
      await get('sounds');
      call(() => Module._hm_sounds_arrived());
      stats.soundsAt = performance.now();
      registerWorker();
      keepOffline(ix);
    }).catch(failLoading);
  }
  function load(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error('could not load ' + src.replace(/\?.*$/, '')));
      document.body.appendChild(s);
    });
  }
  const count = counter('huemunch.js', sizes['huemunch.js']);
  load(versioned('huemunch.js')).then(() => count(sizes['huemunch.js'] || 0, 0)).catch(failLoading);

  // --- offline: the service worker (not in the Android app, which has the files) --
  // It keeps what this visit loaded and, unless the player saves data, the
  // other picture folders too, so that the game starts offline at any size.
  // It is registered once the page has all its files, so that it finds
  // them in the browser's cache rather than fetching them beside the page.
  let worker = null;
  function registerWorker() {
    if (worker || android() || !('serviceWorker' in navigator) || !window.isSecureContext) return;
    worker = navigator.serviceWorker.register('sw.js').then((registration) => {
      // A new build's worker is looked for at every visit.
      if (registration) registration.update().catch(() => {});
      return navigator.serviceWorker.ready;
    });
    worker.catch((e) => console.warn('huemunch: no offline copy: ' + e));
  }
  // The visit's own folder is kept as the page fetched it, picture by
  // picture (from the browser's cache, not down the line again); the others
  // as their packages.
  function keepOffline(index) {
    if (!worker) return;
    const saveData = navigator.connection && navigator.connection.saveData;
    const folders = saveData ? [] : facts.folders.map((f) => f.name).filter((name) => name !== folder);
    const keep = [...folders, 'fonts', 'sounds'].flatMap((p) => [versioned(p + '.json'), versioned(p + '.data')])
      .concat([versioned(folder + '.json')], index.files.map((e) => versioned(e.path)));
    stats.kept = keep;
    // Asked again when a new build's worker takes over from the old one.
    const ask = () => worker.then((registration) => registration && registration.active &&
        registration.active.postMessage({keep}))
      .catch((e) => console.warn('huemunch: no offline copy: ' + e));
    ask();
    navigator.serviceWorker.addEventListener('controllerchange', ask);
    // A new build's worker is looked for again now that the line is free: a
    // look right at registration can come to nothing.
    worker.then((registration) => registration && registration.update()).catch(() => {});
  }
})();
