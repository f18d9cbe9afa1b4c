// The player's touches, mouse and keys, handed to the game as a phone's
// would be. (The gesture that lets the page play sound is the game's
// mixer's to watch: src/engine/web/PageMixer.cpp.)

// Touch ids are small numbers, the lowest free one for each new finger, as a
// phone reports them; the mouse's left button is touch 0. Positions go in
// canvas pixels. Each key's press and release goes to the game, which knows
// what they do (Left/A and Right/D hold a finger on a play field, M is
// sound, the phone's keys act when let go). `noticeShown()` is true while the
// page's notice covers the game: keys are the notice's then.
export class Input {
  constructor({canvas, game, now, noticeShown}) {
    this.canvas = canvas;
    this.game = game;
    this.now = now;
    this.noticeShown = noticeShown;
    this.touchIds = new Map();  // browser identifier -> game id
    this.mouseHeld = false;
    this.lastTouchAt = -Infinity;
  }

  listen(window) {
    const canvas = this.canvas;
    for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
      canvas.addEventListener(type, (event) => this.onTouch(event), {passive: false});
    canvas.addEventListener('mousedown', (event) => this.onMouseDown(event));
    window.addEventListener('mousemove', (event) => this.onMouseMove(event));
    window.addEventListener('mouseup', (event) => this.onMouseUp(event));
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    // Keys held when the page loses the keyboard never report their release.
    window.addEventListener('blur', () => this.game.call((m) => m._hm_keys_lost()));
    window.addEventListener('keydown', (event) => this.onKeyDown(event));
    window.addEventListener('keyup', (event) => this.onKeyUp(event));
  }

  freeId() {
    const used = new Set(this.touchIds.values());
    if (this.mouseHeld) used.add(0);
    let id = 0;
    while (used.has(id)) ++id;
    return id;
  }

  pixel(clientX, clientY) {
    const canvas = this.canvas;
    const r = canvas.getBoundingClientRect();
    return {
      x: (clientX - r.left) * (canvas.width / (r.width || 1)),
      y: (clientY - r.top) * (canvas.height / (r.height || 1)),
    };
  }

  send(phase, id, clientX, clientY) {
    const p = this.pixel(clientX, clientY);
    this.game.call((m) => m._hm_touch(phase, id, p.x, p.y));
  }

  onTouch(event) {
    const phase = this.game.phase;
    event.preventDefault();  // no mouse events made up from this touch
    this.lastTouchAt = this.now();
    for (const t of event.changedTouches) {
      if (event.type === 'touchstart') {
        if (this.touchIds.has(t.identifier)) continue;
        const id = this.freeId();
        this.touchIds.set(t.identifier, id);
        this.send(phase.began, id, t.clientX, t.clientY);
      } else if (this.touchIds.has(t.identifier)) {
        const id = this.touchIds.get(t.identifier);
        if (event.type === 'touchmove') {
          this.send(phase.moved, id, t.clientX, t.clientY);
        } else {
          this.touchIds.delete(t.identifier);
          this.send(event.type === 'touchend' ? phase.ended : phase.cancelled, id, t.clientX, t.clientY);
        }
      }
    }
  }

  // Mouse events that a touch made up are not a second touch.
  fromTouch(event) {
    return (event.sourceCapabilities && event.sourceCapabilities.firesTouchEvents) ||
        this.now() - this.lastTouchAt < 800;
  }

  onMouseDown(event) {
    if (event.button !== 0 || this.fromTouch(event) || this.mouseHeld) return;
    if (new Set(this.touchIds.values()).has(0)) return;
    this.mouseHeld = true;
    this.send(this.game.phase.began, 0, event.clientX, event.clientY);
  }

  onMouseMove(event) {
    if (this.mouseHeld && !this.fromTouch(event)) this.send(this.game.phase.moved, 0, event.clientX, event.clientY);
  }

  onMouseUp(event) {
    if (event.button !== 0 || !this.mouseHeld) return;
    this.mouseHeld = false;
    this.send(this.game.phase.ended, 0, event.clientX, event.clientY);
  }

  keyCode(event) {
    const keys = this.game.keys;
    return keys[event.code] || keys[event.key] || 0;
  }

  onKeyDown(event) {
    if (this.noticeShown()) return;
    const code = this.keyCode(event);
    if (!code || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    if (!event.repeat) this.game.call((m) => m._hm_key_down(code));
  }

  onKeyUp(event) {
    if (this.noticeShown()) return;
    const code = this.keyCode(event);
    if (!code) return;
    event.preventDefault();
    this.game.call((m) => m._hm_key_up(code));
  }

  // Fingers (and the mouse button) still down are lifted, as a phone cancels
  // the touches of an app that leaves the screen.
  cancelAll() {
    const cancelled = this.game.phase.cancelled;
    for (const id of this.touchIds.values()) this.game.call((m) => m._hm_touch(cancelled, id, 0, 0));
    this.touchIds.clear();
    if (this.mouseHeld) this.game.call((m) => m._hm_touch(cancelled, 0, 0, 0));
    this.mouseHeld = false;
  }
}
