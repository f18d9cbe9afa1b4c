// The game as the page runs it: its command line from the page's address,
// whether it runs, the calls into it (any of which may end it), its frames,
// and the page's notice when it stops. The functions called here are the
// game's (src/platform/web/BrowserRunner.cpp).

// The command line, from the URL's query:
// ?frame=960x640&scene=LevelScene&mode=1&level=1&autoplay&mute&renderer=software
// `frame` is the one index.html chose for its first requests; `inApp` is true
// in the Android app.
export function commandLine(query, {frame, inApp, location}) {
  const args = ['--resources', '/resources'];
  for (const name of ['scene', 'mode', 'level']) {
    const value = query.get(name);
    if (value !== null) args.push('--' + name, value);
  }
  const on = (name) => query.has(name) && query.get(name) !== '0';
  if (on('autoplay')) args.push('--autoplay');
  if (on('mute')) args.push('--mute');
  // The leaderboards' service: ?scores=URL, else the page's own origin, which
  // serves it beside the game; the Android app has one only when its build
  // named it.
  const scores = query.get('scores') || (!inApp && /^https?:$/.test(location.protocol) ? location.origin : '');
  if (scores) args.push('--scores', scores);
  args.push('--frame', frame.width + 'x' + frame.height);
  return {
    args,
    softwareRenderer: query.get('renderer') === 'software',
    // The main menu draws no text: only another first screen needs the
    // fonts before its first frame.
    textFirst: query.has('scene') && query.get('scene') !== 'MainMenuScene',
  };
}

// The game's way of ending (Back, or the end of its process).
export function isExit(e) {
  return e && (e.name === 'ExitStatus' || e === 'unwind');
}

// The game once it runs: `module` is the game's Module, `text` reads a
// string the game hands out, `onEnd` is told once when the game ends.
export class RunningGame {
  constructor(module, {text, onEnd}) {
    this.module = module;
    this.text = text;
    this.onEnd = onEnd;
    this.running = false;
    this.ended = false;
    // The touch phases' numbers and the keys' codes, from the game.
    this.phase = {};
    this.keys = {};
  }

  // The game's main() has returned and left it running.
  start() {
    this.phase = JSON.parse(this.text(this.module._hm_touch_phases()));
    this.keys = JSON.parse(this.text(this.module._hm_key_codes()));
    this.running = true;
  }

  // fn(module)'s result, a call into the game that may end it; nothing once
  // it has ended or before it runs.
  call(fn) {
    if (!this.running) return undefined;
    try {
      return fn(this.module);
    } catch (e) {
      if (!isExit(e)) throw e;
      this.end();
      return undefined;
    }
  }

  end() {
    if (this.ended) return;
    this.ended = true;
    this.running = false;
    this.onEnd();
  }

  // What the game shows, for tests and the host; null before it runs.
  snapshot() {
    if (!this.running && !this.ended) return null;
    return JSON.parse(this.text(this.module._hm_snapshot()));
  }
}

// The browser's frames handed to the game. Until one is drawn, the page
// waits (a screen may wait for its pictures); then onFirstFrame(), and after
// each later frame afterFrame(), with the time each frame's work took kept
// in stats.frameWork.
export function runFrames(game, {stats, now, requestFrame, onFirstFrame, afterFrame}) {
  function onFrame(timestamp) {
    if (!game.running) return;
    const started = now();
    const drew = game.call((m) => m._hm_frame(timestamp));
    if (!game.running) return;
    const work = now() - started;
    if (stats.firstFrameAt !== null) afterFrame();
    if (stats.firstFrameAt === null) {
      if (!drew) {
        requestFrame(onFrame);
        return;
      }
      stats.firstFrameAt = now();
      onFirstFrame();
    } else if (stats.frameWork.length < 100000) {
      stats.frameWork.push(work);
    }
    requestFrame(onFrame);
  }
  requestFrame(onFrame);
}

// The page's own message over the game (it ended, or could not start), with
// a button to play again.
export class Notice {
  constructor(document, location) {
    this.box = document.getElementById('notice');
    this.text = document.getElementById('notice-text');
    this.button = document.getElementById('notice-button');
    this.button.addEventListener('click', () => location.reload());
  }

  show(text, button) {
    this.text.textContent = text;
    this.button.style.display = button ? '' : 'none';
    this.box.classList.add('shown');
    if (button) this.button.focus();
  }

  get shown() {
    return this.box.classList.contains('shown');
  }
}
