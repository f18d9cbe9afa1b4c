// The canvas followed as the window changes: the game told of a new size or
// safe area once, when it has changed.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {CanvasFit} from '../../../src/platform/web/page/canvas.mjs';
import {runningGame} from './fakes.mjs';

const none = {left: 0, top: 0, right: 0, bottom: 0};

test('a look at the window tells the game what changed, and only that', () => {
  const window = {frame: {width: 960, height: 640}, insets: none};
  const fitted = [];
  const start = {
    frame: {width: 960, height: 640}, insets: none,
    frameNow: () => window.frame, safeInsetsNow: () => window.insets, fitCanvas: (f) => fitted.push(f),
  };
  const {game, calls} = runningGame();
  const fit = new CanvasFit(start, game, () => {});
  for (const {name, frame = window.frame, insets = window.insets, told} of [
    {name: 'nothing changed', told: []},
    {name: 'the notch moved', insets: {left: 0, top: 0, right: 88, bottom: 0}, told: [['safe_area', 0, 0, 88, 0]]},
    {name: 'the same again', told: []},
    // A new size is told with the insets, whether they changed or not.
    {name: 'turned', frame: {width: 640, height: 960},
     told: [['resize', 640, 960], ['safe_area', 0, 0, 88, 0]]},
    {name: 'the same size, a new object', frame: {width: 640, height: 960}, told: []},
  ]) {
    Object.assign(window, {frame, insets});
    calls.length = 0;
    fit.refit();
    assert.deepEqual(calls, told, name);
  }
  assert.deepEqual(fitted, [{width: 640, height: 960}], 'the canvas sized once, for the new size');
});

test("a burst of the window's events is one look, in the next frame", () => {
  const frames = [];
  let looks = 0;
  const start = {frame: {width: 1, height: 1}, insets: none, frameNow: () => (++looks, {width: 1, height: 1}),
                 safeInsetsNow: () => none, fitCanvas: () => {}};
  const fit = new CanvasFit(start, runningGame().game, (fn) => frames.push(fn));
  const window = new EventTarget();
  window.visualViewport = new EventTarget();
  fit.listen(window);
  window.dispatchEvent(new Event('resize'));
  window.visualViewport.dispatchEvent(new Event('resize'));
  window.visualViewport.dispatchEvent(new Event('scroll'));
  assert.equal(frames.length, 1);
  frames.shift()();
  window.dispatchEvent(new Event('resize'));
  assert.deepEqual({looks, queued: frames.length}, {looks: 1, queued: 1}, 'and the next burst its own');
});
