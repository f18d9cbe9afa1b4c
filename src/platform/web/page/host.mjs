// Between the game and whoever holds the page: the Android app's activity
// (window.HueMunchAndroid) or a browser tab. What the game asks of its host,
// the host's going away and coming back, and what the page offers the host
// and tests (window.HueMunch).

// The page's own copy of what it says on the console (the last lines), for
// a browser whose automation can't read the console (WebKitGTK's).
export function keepConsoleLines(console, window, most = 500) {
  const lines = [];
  const keep = (text) => {
    lines.push(text);
    if (lines.length > most) lines.shift();
  };
  for (const level of ['log', 'info', 'warn', 'error']) {
    const original = console[level];
    console[level] = (...parts) => {
      keep(parts.join(' '));
      original.apply(console, parts);
    };
  }
  window.addEventListener('error', (event) => keep('pageerror: ' + event.message));
  return lines;
}

// `app()` is the Android app's activity, if the page is in the app.
export class Host {
  constructor({app, navigator, console, stats}) {
    this.app = app;
    this.navigator = navigator;
    this.console = console;
    this.stats = stats;
  }

  // The methods the game calls on its host's class.
  classes() {
    const call = (name) => {
      const app = this.app();
      if (app && typeof app[name] === 'function') app[name]();
      else this.console.log('host: ' + name);
    };
    return {
      'org/huemunch/AppActivity': {
        showAd() { call('showAd'); },
        hideAd() { call('hideAd'); },
        // A miss: the Android app's vibrator, or the browser's (the app's
        // WebView has none).
        buzz: () => {
          const app = this.app();
          if (app && typeof app.buzz === 'function') app.buzz();
          else if (typeof this.navigator.vibrate === 'function') this.navigator.vibrate(60);
          this.stats.buzzes++;
        },
      },
    };
  }

  // The game has ended: true if the app takes it from here (it closes).
  tellEnded() {
    const app = this.app();
    if (!app || typeof app.gameEnded !== 'function') return false;
    app.gameEnded();
    return true;
  }
}

// The game sent to the background and brought back: by the browser (the
// tab hidden, the page left for another) or by the app. `input` lifts what
// is held on the way.
export class Lifecycle {
  constructor(game, input) {
    this.game = game;
    this.input = input;
    this.inBackground = false;
  }

  background() {
    if (this.inBackground || !this.game.running) return;
    this.inBackground = true;
    this.input.cancelAll();
    this.game.call((m) => m._hm_background());
  }

  foreground() {
    if (!this.inBackground || !this.game.running) return;
    this.inBackground = false;
    this.game.call((m) => m._hm_foreground());
  }

  // Back online (or shown again, when a phone may have changed networks):
  // the games waiting for the leaderboard go at once, not at their next try.
  retryScores() {
    if (this.game.running) this.game.call((m) => m._hm_scores_retry());
  }

  listen(window, document) {
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') {
        this.background();
      } else {
        this.foreground();
        this.retryScores();
      }
    });
    window.addEventListener('online', () => this.retryScores());
    window.addEventListener('pagehide', () => this.background());
    window.addEventListener('pageshow', (event) => {
      if (event.persisted && document.visibilityState !== 'hidden') this.foreground();
    });
  }
}

// What the page offers to its host (the Android app) and to tests.
export function pageApi({game, lifecycle, stats, lines}) {
  return {
    background: () => lifecycle.background(),
    foreground: () => lifecycle.foreground(),
    back() { game.call((m) => m._hm_key(game.keys.back)); },
    snapshot: () => game.snapshot(),
    stats,
    lines,
    get running() { return game.running; },
    get ended() { return game.ended; },
  };
}
