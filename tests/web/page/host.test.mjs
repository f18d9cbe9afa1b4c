// The host around the game: the Android app or a browser tab.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {Host, Lifecycle, keepConsoleLines, pageApi} from '../../../src/platform/web/page/host.mjs';
import {Input} from '../../../src/platform/web/page/input.mjs';
import {event, keys, phases, runningGame} from './fakes.mjs';

function setUp() {
  const fake = runningGame();
  const canvas = Object.assign(new EventTarget(), {
    width: 100, height: 100, getBoundingClientRect: () => ({left: 0, top: 0, width: 100, height: 100}),
  });
  const input = new Input({canvas, game: fake.game, now: () => 0, noticeShown: () => false});
  input.listen(new EventTarget());
  const lifecycle = new Lifecycle(fake.game, input);
  const window = new EventTarget();
  const document = Object.assign(new EventTarget(), {visibilityState: 'visible'});
  lifecycle.listen(window, document);
  const hide = (state) => {
    document.visibilityState = state;
    document.dispatchEvent(event('visibilitychange'));
  };
  return {...fake, canvas, lifecycle, window, document, hide};
}

test('hidden, the game goes to the background once, with what was held let go; shown, it comes back', () => {
  const s = setUp();
  s.canvas.dispatchEvent(event('touchstart', {changedTouches: [{identifier: 1, clientX: 10, clientY: 10}]}));
  s.calls.length = 0;
  s.hide('hidden');
  s.window.dispatchEvent(event('pagehide'));
  s.hide('visible');
  s.hide('visible');
  assert.deepEqual(s.calls, [['touch', phases.cancelled, 0, 0, 0], ['background'],
                             ['foreground'], ['scores_retry'], ['scores_retry']]);
});

test('a page back from the browser\'s cache comes to the foreground if it is seen', () => {
  for (const {persisted, visibility, calls} of [
    {persisted: true, visibility: 'visible', calls: [['background'], ['foreground']]},
    {persisted: false, visibility: 'visible', calls: [['background']]},
    {persisted: true, visibility: 'hidden', calls: [['background']]},
  ]) {
    const s = setUp();
    s.window.dispatchEvent(event('pagehide'));
    s.document.visibilityState = visibility;
    s.window.dispatchEvent(event('pageshow', {persisted}));
    assert.deepEqual(s.calls, calls, `persisted ${persisted}, ${visibility}`);
  }
});

test('back online, the games waiting for the leaderboard go at once; before the game runs, nothing', () => {
  const s = setUp();
  s.window.dispatchEvent(event('online'));
  assert.deepEqual(s.calls, [['scores_retry']]);
  s.game.running = false;
  s.calls.length = 0;
  s.window.dispatchEvent(event('online'));
  s.hide('hidden');
  s.hide('visible');
  assert.deepEqual(s.calls, []);
});

test("the host's methods: the app's where it has them, else the browser's", () => {
  const logged = [];
  const console = {log: (line) => logged.push(line)};
  const vibrated = [];
  const navigator = {vibrate: (ms) => vibrated.push(ms)};
  const used = [];
  const app = {showAd: () => used.push('showAd'), buzz: () => used.push('buzz'), gameEnded: () => used.push('ended')};
  const inApp = new Host({app: () => app, navigator, console, stats: {buzzes: 0}});
  const inTab = new Host({app: () => undefined, navigator, console, stats: {buzzes: 0}});
  for (const host of [inApp, inTab]) {
    const activity = host.classes()['org/huemunch/AppActivity'];
    activity.showAd();
    activity.hideAd();
    activity.buzz();
    assert.equal(host.stats.buzzes, 1);
  }
  assert.deepEqual({used, logged, vibrated}, {used: ['showAd', 'buzz'], logged: ['host: hideAd', 'host: showAd', 'host: hideAd'],
                                              vibrated: [60]});
  assert.deepEqual([inApp.tellEnded(), inTab.tellEnded(), used.at(-1)], [true, false, 'ended']);
});

test('the page keeps its last console lines, and still says them', () => {
  const said = [];
  const console = {log: (...p) => said.push(p.join(' ')), info() {}, warn() {}, error() {}};
  const window = new EventTarget();
  const lines = keepConsoleLines(console, window, 3);
  console.log('a', 1);
  console.warn('b');
  window.dispatchEvent(Object.assign(new Event('error'), {message: 'boom'}));
  console.error('c');
  assert.deepEqual({lines, said}, {lines: ['b', 'pageerror: boom', 'c'], said: ['a 1']});
});

test("the page's own calls: Back and the game's state", () => {
  const s = setUp();
  const api = pageApi({game: s.game, lifecycle: s.lifecycle, stats: {}, lines: []});
  api.back();
  api.background();
  api.foreground();
  assert.deepEqual(s.calls, [['key', keys.back], ['background'], ['foreground']]);
  assert.deepEqual([api.running, api.ended], [true, false]);
});
