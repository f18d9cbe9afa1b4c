// Stand-ins for what the page's modules are handed in the browser: the
// game's Module (each call into it recorded), page elements and events.
import {RunningGame} from '../../../src/platform/web/page/game.mjs';

export const phases = {began: 0, moved: 1, ended: 2, cancelled: 3};
export const keys = {ArrowLeft: 37, KeyA: 65, KeyM: 77, back: 4};

// A game whose every _hm_ function is recorded in `calls` as [name, ...args]
// (without the prefix); `answers[name](...args)` gives what it returns.
// Strings pass as they are (no memory to read them from).
export function fakeGame(answers = {}) {
  const calls = [];
  const given = {touch_phases: () => JSON.stringify(phases), key_codes: () => JSON.stringify(keys), ...answers};
  const module = new Proxy({}, {
    get(target, name) {
      if (name in target || typeof name !== 'string' || !name.startsWith('_hm_')) return target[name];
      const what = name.slice(4);
      return (...args) => {
        calls.push([what, ...args]);
        return given[what] ? given[what](...args) : undefined;
      };
    },
  });
  const ends = [];
  const game = new RunningGame(module, {text: (s) => s, onEnd: () => ends.push('ended')});
  return {game, module, calls, ends};
}

// The same, already running (its start-up calls left out of `calls`).
export function runningGame(answers) {
  const fake = fakeGame(answers);
  fake.game.start();
  fake.calls.length = 0;
  return fake;
}

// An event of `type` with the given fields (changedTouches, clientX, code...).
export function event(type, fields = {}) {
  return Object.assign(new Event(type, {cancelable: true}), fields);
}

// An element: its classes, style and text.
export function element() {
  const classes = new Set();
  return {
    classList: {add: (c) => classes.add(c), remove: (c) => classes.delete(c), contains: (c) => classes.has(c)},
    style: {},
    textContent: '',
  };
}

// The game's exit, as the runtime throws it.
export class ExitStatus extends Error {
  constructor() {
    super('exit(0)');
    this.name = 'ExitStatus';
  }
}
