// The service worker, run as the site ships it (sw.js with the build and its
// core files written in) against a stand-in Cache Storage and network.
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

// A cache entry holds a copy of the body, as the browser's does. `breaks`:
// how many reads of a kept body break off on the way, as Firefox's can under
// load.
class StandInCache {
  entries = new Map();
  breaks = 0;
  async keys() { return [...this.entries.keys()].map((url) => ({url})); }
  async put(url, response) { this.entries.set(new URL(url.url ?? url, scope).href, {body: await response.arrayBuffer(), headers: response.headers}); }
  async match(url) {
    const e = this.entries.get(new URL(url.url ?? url, scope).href);
    if (e && this.breaks > 0) {
      this.breaks--;
      return cut();
    }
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
    caches: {
      open, keys: async () => [...caches.keys()], delete: async (n) => caches.delete(n),
      match: async (r) => {
        for (const c of caches.values()) {
          const hit = await c.match(r);
          if (hit) return hit;
        }
        return undefined;
      },
    },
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
    listeners[type]({...data, waitUntil: (p) => (work = p), respondWith: (p) => (work = p),
                     source: {postMessage: (m) => replies.push(m)}});
    const answer = await work;
    if (type === 'fetch') return answer;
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

test('offline, a kept picture comes whole even when reading it from the cache breaks off once', async () => {
  const w = worker(() => {
    throw new TypeError('no network');
  });
  const cache = await w.open('huemunch-B');
  await cache.put('hd1/monster-2.png?v=B', new Response('all of monster-2'));
  cache.breaks = 1;
  const get = (path) => w.dispatch('fetch', {request: {method: 'GET', url: scope + path, mode: 'no-cors'}})
    .then(async (r) => `${r.status} ${Buffer.from(await r.arrayBuffer()).toString()}`);
  assert.equal(await get('hd1/monster-2.png?v=B'), '200 all of monster-2');
  // Never kept: a plain answer the page reports, not a failed fetch.
  assert.equal(await get('hd1/monster-3.png?v=B'), '503 ');
});
