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
  assert.deepEqual(posted, [{keep: [...common, ...own]}, {keep: [...common, ...own]}]);
  assert.deepEqual(c.stats.kept, [...common, ...own]);
});
