// The canvas's size and the safe area, followed as the window changes.
// `start` is index.html's HueMunchStart, which sized the canvas for the
// first requests and holds the one rule for it (frameNow, fitCanvas,
// safeInsetsNow); this keeps the frame and insets the game was last told.
export class CanvasFit {
  constructor(start, game, requestFrame) {
    this.start = start;
    this.game = game;
    this.requestFrame = requestFrame;
    this.frame = start.frame;
    this.insets = start.insets;
    this.queued = false;
  }

  // The insets are read again with the size, and on their own: turning a
  // phone over (the notch from one side to the other) changes them and not
  // the size.
  refit() {
    this.queued = false;
    const next = this.start.frameNow();
    const resized = next.width !== this.frame.width || next.height !== this.frame.height;
    if (resized) {
      this.frame = next;
      this.start.fitCanvas(next);
      this.game.call((m) => m._hm_resize(next.width, next.height));
    }
    const now = this.start.safeInsetsNow();
    if (!resized && ['left', 'top', 'right', 'bottom'].every((side) => now[side] === this.insets[side])) return;
    this.insets = now;
    this.game.call((m) => m._hm_safe_area(now.left, now.top, now.right, now.bottom));
  }

  // Events come in bursts: one look in the next frame for all of them.
  queue() {
    if (this.queued) return;
    this.queued = true;
    this.requestFrame(() => this.refit());
  }

  // A browser may move its visual viewport without a resize.
  listen(window) {
    const queue = () => this.queue();
    window.addEventListener('resize', queue);
    // A turn's new insets may come a moment after its event.
    window.addEventListener('orientationchange', () => {
      queue();
      setTimeout(queue, 250);
    });
    if (window.screen && window.screen.orientation) window.screen.orientation.addEventListener('change', queue);
    if (window.visualViewport) {
      window.visualViewport.addEventListener('resize', queue);
      window.visualViewport.addEventListener('scroll', queue);
    }
  }
}
