// Touches, the mouse and keys as the game gets them.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {Input} from '../../../src/platform/web/page/input.mjs';
import {event, keys, phases, runningGame} from './fakes.mjs';

const {began, moved, ended, cancelled} = phases;

// The canvas: 960x640 pixels shown in 480x320 CSS pixels at (10, 20).
function setUp({noticeShown = false} = {}) {
  const canvas = Object.assign(new EventTarget(), {
    width: 960, height: 640, getBoundingClientRect: () => ({left: 10, top: 20, width: 480, height: 320}),
  });
  const window = new EventTarget();
  const fake = runningGame();
  const clock = {now: 0};
  const input = new Input({canvas, game: fake.game, now: () => clock.now, noticeShown: () => noticeShown});
  input.listen(window);
  const touch = (type, ...fingers) => canvas.dispatchEvent(event(type, {
    changedTouches: fingers.map(([identifier, clientX, clientY]) => ({identifier, clientX, clientY})),
  }));
  const mouse = (type, clientX, clientY, fields) =>
    (type === 'mousedown' ? canvas : window).dispatchEvent(event(type, {button: 0, clientX, clientY, ...fields}));
  return {...fake, canvas, window, clock, input, touch, mouse};
}

test("each finger takes the lowest free id, in the canvas's pixels", () => {
  const s = setUp();
  s.touch('touchstart', [7, 10, 20], [9, 250, 180]);
  s.touch('touchmove', [9, 260, 180]);
  s.touch('touchend', [7, 10, 20]);
  s.touch('touchstart', [11, 490, 340]);  // the lowest free id is 0 again
  s.touch('touchstart', [9, 0, 0]);  // already down: not a new finger
  s.touch('touchcancel', [9, 260, 180], [11, 490, 340]);
  s.touch('touchmove', [11, 1, 1]);  // lifted: nothing
  assert.deepEqual(s.calls, [
    ['touch', began, 0, 0, 0], ['touch', began, 1, 480, 320],
    ['touch', moved, 1, 500, 320],
    ['touch', ended, 0, 0, 0],
    ['touch', began, 0, 960, 640],
    ['touch', cancelled, 1, 500, 320], ['touch', cancelled, 0, 960, 640],
  ]);
});

test('the mouse is finger 0, and the mouse events a touch makes up are not a second finger', () => {
  const s = setUp();
  s.touch('touchstart', [1, 10, 20]);
  s.touch('touchend', [1, 10, 20]);
  s.clock.now = 500;
  s.mouse('mousedown', 10, 20);  // made up from the touch
  s.mouse('mousedown', 10, 20, {sourceCapabilities: {firesTouchEvents: true}});
  s.mouse('mouseup', 10, 20);
  s.clock.now = 900;
  s.mouse('mousedown', 250, 180, {button: 2});  // not the left button
  s.mouse('mousedown', 250, 180);
  s.touch('touchstart', [2, 10, 20]);  // 0 is the mouse's
  s.clock.now = 2000;
  s.mouse('mousemove', 260, 180);
  s.mouse('mouseup', 260, 180);
  assert.deepEqual(s.calls, [
    ['touch', began, 0, 0, 0], ['touch', ended, 0, 0, 0],
    ['touch', began, 0, 480, 320],
    ['touch', began, 1, 0, 0],
    ['touch', moved, 0, 500, 320], ['touch', ended, 0, 500, 320],
  ]);
  // And a mouse press while a finger holds 0 is no touch at all.
  s.calls.length = 0;
  s.clock.now = 5000;
  s.touch('touchcancel', [2, 10, 20]);
  s.touch('touchstart', [3, 10, 20]);
  s.clock.now = 9000;
  s.mouse('mousedown', 10, 20);
  assert.deepEqual(s.calls, [['touch', cancelled, 1, 0, 0], ['touch', began, 0, 0, 0]]);
});

test('keys: each press and release by the code the game gave, only when the game has the keyboard', () => {
  for (const {name, events, calls, prevented, noticeShown} of [
    {name: 'by code, else by key', events: [['keydown', {code: 'ArrowLeft'}], ['keyup', {code: 'Numpad4', key: 'ArrowLeft'}]],
     calls: [['key_down', keys.ArrowLeft], ['key_up', keys.ArrowLeft]], prevented: [true, true]},
    {name: 'held down', events: [['keydown', {code: 'KeyA'}], ['keydown', {code: 'KeyA', repeat: true}], ['keyup', {code: 'KeyA'}]],
     calls: [['key_down', keys.KeyA], ['key_up', keys.KeyA]], prevented: [true, true, true]},
    {name: "the browser's shortcuts", events: [['keydown', {code: 'KeyM', ctrlKey: true}], ['keydown', {code: 'KeyA', metaKey: true}]],
     calls: [], prevented: [false, false]},
    {name: 'keys the game has no use for', events: [['keydown', {code: 'F5', key: 'F5'}]], calls: [], prevented: [false]},
    {name: 'under the notice', events: [['keydown', {code: 'KeyM'}], ['keyup', {code: 'KeyM'}]], calls: [],
     prevented: [false, false], noticeShown: true},
  ]) {
    const s = setUp({noticeShown});
    const sent = events.map(([type, fields]) => event(type, fields));
    for (const e of sent) s.window.dispatchEvent(e);
    assert.deepEqual(s.calls, calls, name);
    assert.deepEqual(sent.map((e) => e.defaultPrevented), prevented, name);
  }
  const s = setUp();
  s.window.dispatchEvent(event('blur'));
  assert.deepEqual(s.calls, [['keys_lost']], 'keys held when the page loses the keyboard');
});

test('what is held is lifted at once: every finger and the mouse', () => {
  const s = setUp();
  s.mouse('mousedown', 10, 20);
  s.touch('touchstart', [5, 10, 20], [6, 20, 20]);
  s.calls.length = 0;
  s.input.cancelAll();
  s.clock.now = 1000;
  s.mouse('mousemove', 10, 20);
  s.mouse('mouseup', 10, 20);
  s.touch('touchend', [6, 20, 20]);
  assert.deepEqual(s.calls, [['touch', cancelled, 1, 0, 0], ['touch', cancelled, 2, 0, 0],
                             ['touch', cancelled, 0, 0, 0]], 'and nothing more of them');
});
