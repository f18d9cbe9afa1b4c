// The service worker's keeping, run as the site ships it (sw.js with the
// build and its core files written in) against a stand-in Cache Storage and
// network: what it fetches, what it keeps, and when it tells the page that
// the game is playable offline.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import vm from 'node:vm';
import {fileURLToPath} from 'node:url';

const source = fs.readFileSync(
  path.join(path.dirname(fileURLToPath(import.meta.url)), '../../../src/platform/web/page/sw.js'), 'utf8');
const scope = 'https://game.test/';
const CORE = ['./', 'huemunch.js?v=B', 'huemunch.wasm?v=B'];

// A cache entry holds a copy of the body, as the browser's does.
class StandInCache {
  entries = new Map();
  async keys() { return [...this.entries.keys()].map((url) => ({url})); }
  async put(url, response) { this.entries.set(new URL(url.url ?? url, scope).href, {body: await response.arrayBuffer(), headers: response.headers}); }
  async match(url) {
    const e = this.entries.get(new URL(url.url ?? url, scope).href);
    return e && new Response(e.body.slice(0), {headers: e.headers});
  }
}

// `network(url, init)` answers each fetch (a Response, or throws); every
// fetch is logged with its cache mode.
function worker(network) {
  const caches = new Map();
  const fetched = [];
  const listeners = {};
  const open = async (name) => {
    if (!caches.has(name)) caches.set(name, new StandInCache());
    return caches.get(name);
  };
  const self = {
    registration: {scope},
    location: new URL(scope + 'sw.js'),
    addEventListener: (type, f) => (listeners[type] = f),
    skipWaiting: () => Promise.resolve(),
    clients: {claim: () => Promise.resolve()},
  };
  const context = vm.createContext({
    self, URL, Headers, Response, TextDecoder, Map, Set, Promise, Error, Array, String, Number, Uint8Array, JSON,
    console: {warn() {}},
    setTimeout: (f) => setImmediate(f),  // the waits between tries pass at once
    caches: {open, keys: async () => [...caches.keys()], delete: async (n) => caches.delete(n)},
    fetch: async (url, init = {}) => {
      const href = new URL(url, scope).href;
      fetched.push(`${href.slice(scope.length)} ${init.cache ?? 'default'}`);
      return network(href.slice(scope.length), init);
    },
  });
  vm.runInContext(source.replace('@BUILD@', 'B').replace('@CORE@', JSON.stringify(CORE)), context);
  const dispatch = async (type, data = {}) => {
    let work;
    const replies = [];
    listeners[type]({...data, waitUntil: (p) => (work = p), source: {postMessage: (m) => replies.push(m)}});
    await work;
    return JSON.parse(JSON.stringify(replies));  // out of the worker's realm
  };
  return {
    fetched, dispatch, open, caches: async () => [...caches.keys()],
    kept: async (url) => {
      const hit = await (await open('huemunch-B')).match(url);
      return hit && Buffer.from(await hit.arrayBuffer()).toString();
    },
  };
}

const file = (url) => new Response(url === '' ? 'the page of build B' : 'bytes of ' + url, {headers: {'Content-Type': 'application/octet-stream'}});
// A body that breaks off after its first bytes, as when the line drops.
const cut = () => new Response(new ReadableStream({
  start(c) {
    c.enqueue(new TextEncoder().encode('half'));
    c.error(new TypeError('network error'));
  },
}));

test("keeps what the page fetched out of the browser's cache, once, and says the copy is whole", async () => {
  const w = worker(file);
  await w.dispatch('install');
  const pictures = ['hd1/play.png?v=B', 'hd1/pngs/fire.png?v=B', 'hd1.json?v=B'];
  assert.deepEqual(await w.dispatch('message', {data: {keep: pictures, build: 'B'}}), [{kept: {build: 'B', missing: []}}]);
  assert.deepEqual(w.fetched.sort(), [...CORE, ...pictures].map((u) => `${u === './' ? '' : u} force-cache`).sort());
  for (const u of pictures) assert.equal(await w.kept(u), 'bytes of ' + u);
  // Asked again (the next visit, a new worker taking over): nothing fetched.
  w.fetched.length = 0;
  assert.deepEqual(await w.dispatch('message', {data: {keep: pictures, build: 'B'}}), [{kept: {build: 'B', missing: []}}]);
  assert.deepEqual(w.fetched, []);
});

test('a keep that fails is tried again from the network; one that keeps failing is named and the copy is not whole', async () => {
  const fails = new Map([['hd1/cut.png?v=B', 1], ['hd1/gone.png?v=B', 1], ['hd1/refused.png?v=B', 2],
                         ['hd1/never.png?v=B', Infinity]]);
  const w = worker((url, init) => {
    const left = fails.get(url) ?? 0;
    if (left > 0) {
      fails.set(url, left - 1);
      if (url.includes('cut')) return cut();
      if (url.includes('gone')) return new Response('', {status: 404});
      throw new TypeError('connection refused');
    }
    return file(url);
  });
  const keep = [...fails.keys(), 'hd1/play.png?v=B'];
  const [reply] = await w.dispatch('message', {data: {keep, build: 'B'}});
  assert.deepEqual(reply, {kept: {build: 'B', missing: ['hd1/never.png?v=B'].map((u) => scope + u)}});
  for (const u of ['hd1/cut.png?v=B', 'hd1/gone.png?v=B', 'hd1/refused.png?v=B', 'hd1/play.png?v=B'])
    assert.equal(await w.kept(u), 'bytes of ' + u, u);
  assert.equal(await w.kept('hd1/never.png?v=B'), undefined, 'nothing half kept');
  const tries = (u) => w.fetched.filter((f) => f.startsWith(u + ' '));
  assert.deepEqual(tries('hd1/cut.png?v=B'), ['hd1/cut.png?v=B force-cache', 'hd1/cut.png?v=B reload']);
  assert.deepEqual(tries('hd1/refused.png?v=B'),
                   ['hd1/refused.png?v=B force-cache', 'hd1/refused.png?v=B reload', 'hd1/refused.png?v=B reload']);
  assert.ok(tries('hd1/never.png?v=B').length > 2, 'tried more than once');
  assert.deepEqual(tries('hd1/play.png?v=B'), ['hd1/play.png?v=B force-cache'], 'the others as before');

  // A copy kept whole on the next ask, once the file can be had.
  fails.set('hd1/never.png?v=B', 0);
  assert.deepEqual(await w.dispatch('message', {data: {keep, build: 'B'}}), [{kept: {build: 'B', missing: []}}]);
});

test("a kept copy that was cut short is kept anew; an older build's page is not kept; a worker whose page files fail is not installed", async () => {
  const w = worker(file);
  const cache = await w.open('huemunch-B');
  await cache.put('hd1/play.png?v=B', new Response('half', {headers: {'Content-Length': '9000'}}));
  await w.dispatch('message', {data: {keep: ['hd1/play.png?v=B'], build: 'B'}});
  assert.equal(await w.kept('hd1/play.png?v=B'), 'bytes of hd1/play.png?v=B');

  // The browser's cache holding the page of the build before: the page is
  // fetched anew.
  const updated = worker((url, init) => (url === '' && init.cache === 'force-cache' ? new Response('the page of A') : file(url)));
  await updated.dispatch('install');
  assert.equal(await updated.kept('./'), 'the page of build B');
  assert.deepEqual(updated.fetched.filter((f) => f.startsWith(' ')), [' force-cache', ' reload']);

  const broken = worker((url) => (url === 'huemunch.wasm?v=B' ? cut() : file(url)));
  await assert.rejects(broken.dispatch('install'), /not kept: .*huemunch\.wasm/);
});

test("a new build's worker takes over its files that the older build's worker kept for its page", async () => {
  const w = worker(file);
  const older = await w.open('huemunch-A');
  await older.put('hd1/play.png?v=B', new Response('kept by A for B'));
  await older.put('hd1/play.png?v=A', new Response('of A'));
  await w.dispatch('activate');
  assert.equal(await w.kept('hd1/play.png?v=B'), 'kept by A for B');
  assert.equal(await w.kept('hd1/play.png?v=A'), undefined);
  assert.deepEqual(JSON.parse(JSON.stringify(await w.caches())), ['huemunch-B']);
});
