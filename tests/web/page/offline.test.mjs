// What the service worker is asked to keep for a visit offline.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {OfflineCopy, filesToKeep} from '../../../src/platform/web/page/offline.mjs';

const versioned = (f) => f + '?v=B';
const index = {files: [{path: 'hd1/play.png'}, {path: 'hd1/pngs/fire.png'}]};
const own = ['hd1.json?v=B', 'hd1/play.png?v=B', 'hd1/pngs/fire.png?v=B'];
const common = ['fonts.json?v=B', 'fonts.data?v=B', 'sounds.json?v=B', 'sounds.data?v=B'];

test("the visit's folder picture by picture; the others as packages, unless the player saves data", () => {
  const folders = ['sd', 'hd1', 'hd2'];
  assert.deepEqual(filesToKeep({index, folder: 'hd1', folders, saveData: false, versioned}),
                   ['sd.json?v=B', 'sd.data?v=B', 'hd2.json?v=B', 'hd2.data?v=B', ...common, ...own]);
  assert.deepEqual(filesToKeep({index, folder: 'hd1', folders, saveData: true, versioned}), [...common, ...own]);
});

test('the worker is registered once, outside the app, and asked again when a new one takes over', async () => {
  const posted = [];
  const serviceWorker = Object.assign(new EventTarget(), {
    registered: [],
    register(url) {
      this.registered.push(url);
      return Promise.resolve({update: () => Promise.resolve()});
    },
    ready: Promise.resolve({active: {postMessage: (m) => posted.push(m)}, update: () => Promise.resolve()}),
  });
  const copy = (inApp, secure = true) => new OfflineCopy({
    navigator: {serviceWorker, connection: {saveData: true}}, secure, inApp: () => inApp, folders: ['sd', 'hd1'],
    versioned, stats: {}, console: {warn: assert.fail},
  });
  for (const c of [copy(true), copy(false, false)]) {
    c.register();
    c.keep(index, 'hd1');
  }
  assert.deepEqual(serviceWorker.registered, [], 'not in the app, nor outside a secure page');

  const c = copy(false);
  c.register();
  c.register();
  c.keep(index, 'hd1');
  await new Promise((resolve) => setImmediate(resolve));
  serviceWorker.dispatchEvent(new Event('controllerchange'));
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(serviceWorker.registered, ['sw.js']);
  assert.deepEqual(posted, [{keep: [...common, ...own], build: undefined}, {keep: [...common, ...own], build: undefined}]);
  assert.deepEqual(c.stats.kept, [...common, ...own]);
});

test("playable offline only once the page's own build's worker says every file is kept; what it lacks is asked for again", async () => {
  const posted = [];
  const serviceWorker = Object.assign(new EventTarget(), {
    register: () => Promise.resolve({update: () => Promise.resolve()}),
    ready: Promise.resolve({active: {postMessage: (m) => posted.push(m)}, update: () => Promise.resolve()}),
  });
  const warned = [];
  const c = new OfflineCopy({
    navigator: {serviceWorker}, secure: true, inApp: () => false, folders: ['hd1'], versioned,
    stats: {build: 'B'}, console: {warn: (l) => warned.push(l)},
  });
  c.retryWait = 1;
  c.register();
  c.keep(index, 'hd1');
  const settle = () => new Promise((resolve) => setTimeout(resolve, 20));
  const reply = (kept) => serviceWorker.dispatchEvent(Object.assign(new Event('message'), {data: {kept}}));
  await settle();
  assert.deepEqual(c.stats.offline, {ready: false, missing: null}, 'not before the worker answers');
  assert.equal(posted.length, 1);

  reply({build: 'A', missing: []});  // another page's files
  assert.equal(c.stats.offline.ready, false);
  reply({build: 'B', missing: ['hd1/play.png?v=B']});
  assert.deepEqual(c.stats.offline, {ready: false, missing: ['hd1/play.png?v=B']});
  assert.match(warned.join('\n'), /not kept for offline play yet: hd1\/play\.png/);
  await settle();
  assert.equal(posted.length, 2, 'asked again');
  reply({build: 'B', missing: []});
  assert.deepEqual(c.stats.offline, {ready: true, missing: []});
  await settle();
  assert.equal(posted.length, 2);
});
