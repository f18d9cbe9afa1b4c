// The bytes on their way, counted for the page's two bars: the loading
// screen's, up to the first frame, and after it the thin bar over a screen
// that waits for files still coming.

// The loading screen's count: every file the first frame needs, each
// counter(name, total) a file's. `screen` is index.html's HueMunchLoading.
export class FirstFrameBytes {
  constructor(screen) {
    this.screen = screen;
    this.counted = new Map();  // file -> [loaded, total]
  }

  // onBytes(loaded, size) for the file `name`, `total` bytes if known.
  counter(name, total = 0) {
    this.counted.set(name, [0, total]);
    this.show();
    return (loaded, size) => {
      this.counted.set(name, [loaded, Math.max(total, size)]);
      this.show();
    };
  }

  show() {
    let loaded = 0, all = 0;
    for (const [l, t] of this.counted.values()) {
      loaded += l;
      all += Math.max(l, t);
    }
    this.screen.progress(loaded, all);
  }
}

// After the first frame: what a waiting screen waits for, shown in a thin
// bar once the wait is long enough to be seen. `elements` are the bar
// (#waiting), its fill and its text.
export class WaitingBar {
  constructor({bar, fill, text}) {
    this.bar = bar;
    this.fill = fill;
    this.text = text;
    this.files = new Map();  // file -> [loaded, total]
    // The bar counts the files on their way when the wait began (and those
    // asked for since): what the screen can be waiting for.
    this.since = null;
    this.waitedFor = null;  // Set of file names
  }

  counter(name, total = 0) {
    this.files.set(name, [0, total]);
    if (this.waitedFor) this.waitedFor.add(name);
    return (loaded, size) => this.files.set(name, [loaded, Math.max(total, size)]);
  }

  // Once a frame: whether the game's screen waits for files, and the time.
  show(waiting, now) {
    if (!waiting) {
      this.since = this.waitedFor = null;
      this.bar.classList.remove('shown');
      return;
    }
    if (this.since === null) {
      this.since = now;
      this.waitedFor = new Set([...this.files].filter(([, [l, t]]) => l < t || t === 0).map(([name]) => name));
    }
    if (now - this.since < 250) return;
    let loaded = 0, total = 0;
    for (const [name, [l, t]] of this.files) {
      if (!this.waitedFor.has(name)) continue;
      loaded += l;
      total += Math.max(l, t);
    }
    this.fill.style.width = (total ? 100 * loaded / total : 0).toFixed(1) + '%';
    this.text.textContent = total ? Math.round(loaded / 1024) + ' of ' + Math.round(total / 1024) + ' KB' : '';
    this.bar.classList.add('shown');
  }
}
