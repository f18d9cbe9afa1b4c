// The running game as the page sees it: the command line it starts with,
// the calls that may end it, and the frames handed to it.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {commandLine, runFrames} from '../../../src/platform/web/page/game.mjs';
import {ExitStatus, fakeGame, runningGame} from './fakes.mjs';

test('the command line from the address', () => {
  const frame = {width: 960, height: 640};
  const web = {protocol: 'https:', origin: 'https://game.test'};
  for (const {query, inApp = false, location = web, args, textFirst = false, software = false} of [
    {query: '', args: ['--scores', 'https://game.test']},
    {query: '?scene=LevelScene&mode=1&level=3&autoplay&mute=0',
     args: ['--scene', 'LevelScene', '--mode', '1', '--level', '3', '--autoplay', '--scores', 'https://game.test'],
     textFirst: true},
    {query: '?scene=MainMenuScene&mute&autoplay=0', args: ['--scene', 'MainMenuScene', '--mute', '--scores', 'https://game.test']},
    {query: '?renderer=software', args: ['--scores', 'https://game.test'], software: true},
    // The app has a leaderboard only when its build names one; a page
    // opened from a file has no origin to ask.
    {query: '', inApp: true, args: []},
    {query: '?scores=https://boards.test', inApp: true, args: ['--scores', 'https://boards.test']},
    {query: '', location: {protocol: 'file:', origin: 'null'}, args: []},
  ]) {
    const line = commandLine(new URLSearchParams(query), {frame, inApp, location});
    assert.deepEqual(line, {
      args: ['--resources', '/resources', ...args, '--frame', '960x640'], softwareRenderer: software, textFirst,
    }, `${query} ${inApp ? 'in the app' : location.protocol}`);
  }
});

test('a call that ends the game ends it once, and nothing is called after', () => {
  for (const exit of [new ExitStatus(), 'unwind']) {
    const {game, calls, ends} = fakeGame({key: () => {
      throw exit;
    }});
    assert.equal(game.call((m) => m._hm_background()), undefined);
    assert.deepEqual(calls, [], 'nothing before the game runs');
    assert.equal(game.snapshot(), null);
    game.start();
    calls.length = 0;
    game.call((m) => m._hm_key(4));
    game.call((m) => m._hm_key(4));
    game.call((m) => m._hm_background());
    assert.deepEqual({calls, ends, running: game.running, ended: game.ended},
                     {calls: [['key', 4]], ends: ['ended'], running: false, ended: true}, String(exit));
  }
});

test("the game's own faults are not its end", () => {
  const {game, ends} = runningGame({frame: () => {
    throw new TypeError('broken');
  }});
  assert.throws(() => game.call((m) => m._hm_frame(0)), TypeError);
  assert.deepEqual({ends, running: game.running}, {ends: [], running: true});
});

// Frames run one by one from `frames`, the game drawing or not by `drawn`.
function frameLoop(drawn, hooks = {}) {
  const queue = [];
  let clock = 0;
  const fake = runningGame({frame: () => {
    clock += 2;  // each frame's work takes 2 ms
    const d = drawn.shift();
    if (d instanceof Error) throw d;
    return d;
  }});
  const stats = {firstFrameAt: null, frameWork: []};
  const seen = [];
  runFrames(fake.game, {
    stats, now: () => clock, requestFrame: (fn) => queue.push(fn),
    onFirstFrame: () => seen.push('first frame'), afterFrame: () => seen.push('after'), ...hooks,
  });
  const run = (n) => {
    for (let i = 0; i < n && queue.length; ++i) queue.shift()(i * 16);
  };
  return {...fake, queue, stats, seen, run};
}

test('frames: the page waits for the first drawn one, then counts each frame after it', () => {
  const loop = frameLoop([0, 0, 1, 1, 1]);
  loop.run(2);
  assert.deepEqual({seen: loop.seen, first: loop.stats.firstFrameAt}, {seen: [], first: null},
                   'a frame drawn without its pictures is not the first');
  loop.run(1);
  assert.deepEqual(loop.seen, ['first frame']);
  loop.run(2);
  assert.deepEqual(loop.seen, ['first frame', 'after', 'after']);
  assert.deepEqual(loop.stats.frameWork, [2, 2], 'the work of each frame after the first');
  assert.equal(loop.queue.length, 1, 'the next frame is asked for');
});

test('frames: the game ending in a frame stops them', () => {
  const loop = frameLoop([1, new ExitStatus(), 1]);
  loop.run(3);
  assert.deepEqual({seen: loop.seen, ends: loop.ends, queued: loop.queue.length},
                   {seen: ['first frame'], ends: ['ended'], queued: 0});
});
