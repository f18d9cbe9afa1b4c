// Keeps the game's files so that it starts and plays with the network off
// after one visit, at any window size. Each build keeps its files in a cache
// of its own, named by the build; the page itself is kept apart, as last
// fetched, so that with the network off the last build seen starts. A new
// build's worker fills its cache, takes over as soon as the browser lets it
// and drops the older caches; until then the old worker serves the new
// build's files from the network and keeps them too.
//
// The page asks for the first screen's pictures one by one; with the network
// off, one that was never fetched alone comes out of its folder's package,
// which the page asks this worker to keep (every folder's, unless the player
// saves data).
'use strict';
const BUILD = '@BUILD@';
const CACHE = 'huemunch-' + BUILD;
const CORE = @CORE@;
const PAGE = 'huemunch-page';
const PICTURE_FOLDERS = ['sd', 'hd1', 'hd2'];
// SCOPE/FOLDER/PATH, PATH perhaps in a folder of its own (hd2/pngs/...).
const PICTURE_PATH = new RegExp('^(.*/)(' + PICTURE_FOLDERS.join('|') + ')/(.+)$');

// A file of this build (?v=) that the page has already fetched comes out of
// the browser's own cache, not down the line a second time: its name says it
// is the right one, whatever the server says of its freshness; so does the
// page the worker was just registered from. Other files go to the server,
// which can answer that its copy has not changed. A file that the browser's
// cache doesn't hold comes from the network either way. `again` (a keep that
// failed before) skips the browser's cache, in case its copy was the broken
// one.
//
// The file is read whole before it is kept, and read back after: a copy cut
// off on its way (a connection lost, a body stream that broke) is never taken
// for a kept file.
async function keepFile(cache, url, again = false) {
  const at = new URL(url, self.registration.scope);
  const built = at.searchParams.has('v') || at.href === self.registration.scope;
  const response = await fetch(url, again ? {cache: 'reload'} : built ? {cache: 'force-cache'} : {});
  if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
  const body = await response.arrayBuffer();
  // The browser's copy of the page can be an older build's (a new worker is
  // installed from a page that was just fetched anew, but the browser's cache
  // may still hold the one before): kept, it would start the older build,
  // whose files go once this worker takes over.
  if (at.href === self.registration.scope && !new TextDecoder().decode(body).includes(BUILD))
    throw new Error("an older build's page");
  const headers = new Headers(response.headers);
  // The body is kept as it was decoded.
  headers.delete('Content-Encoding');
  headers.set('Content-Length', String(body.byteLength));
  await cache.put(url, new Response(body, {status: response.status, statusText: response.statusText, headers}));
  if (!(await keptWhole(cache, url))) throw new Error('not read back whole');
}

// A kept copy that can be read to its end, as long as it says it is.
async function keptWhole(cache, url) {
  try {
    const hit = await cache.match(url);
    if (!hit) return false;
    // A copy kept as it came from the network says its size on the line.
    const length = hit.headers.has('Content-Encoding') ? null : hit.headers.get('Content-Length');
    const body = await hit.arrayBuffer();
    return length === null || Number(length) === body.byteLength;
  } catch (e) {
    return false;
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// How often a file is tried, and the first wait between tries (doubled after
// each).
const TRIES = 4;
const FIRST_WAIT = 500;

// Keeps `url` unless it is kept whole already, trying again a few times when
// the keeping fails; rejects with the last failure.
async function keepOnce(cache, url) {
  if (await keptWhole(cache, url)) return;
  for (let attempt = 0; ; attempt++) {
    try {
      return await keepFile(cache, url, attempt > 0);
    } catch (e) {
      if (attempt + 1 >= TRIES) throw new Error(url + ': ' + e.message);
      await sleep(FIRST_WAIT * 2 ** attempt);
    }
  }
}

// Keeps every one of `urls`, all at once (one at a time, a file whose
// fetch waits behind the page's own holds up all behind it); resolves with
// those that could not be kept.
// A file asked for again while it is being kept (the page asks again when the
// worker takes it over) joins the keeping under way rather than fetching it
// a second time.
const keeping = new Map();  // url -> promise
function keepShared(cache, url) {
  if (!keeping.has(url)) keeping.set(url, keepOnce(cache, url).finally(() => keeping.delete(url)));
  return keeping.get(url);
}

async function keepAll(cache, urls) {
  const missing = [];
  await Promise.all(urls.map((url) => keepShared(cache, new URL(url, self.registration.scope).href).catch((e) => {
    console.warn('huemunch: not kept: ' + e.message);
    missing.push(url);
  })));
  return missing;
}

self.addEventListener('install', (event) => {
  // With any file of the page missing the worker isn't installed (the next
  // visit tries again): it never takes over a page it can't start offline.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => keepAll(cache, CORE).then((missing) => {
      if (missing.length) throw new Error('not kept: ' + missing.join(' '));
      return cache.match('./');
    }))
    .then((page) => caches.open(PAGE).then((kept) => kept.put('./', page)))
    .then(() => self.skipWaiting()));
});

// An older build's worker may have kept this build's files for its page
// (and told it the game plays offline): they are taken over into this build's
// cache before the older caches go.
self.addEventListener('activate', (event) => {
  const ours = '?v=' + BUILD;
  event.waitUntil(caches.open(CACHE).then((cache) => caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('huemunch-') && n !== CACHE && n !== PAGE)
      .map((n) => caches.open(n)
        .then((old) => old.keys().then((requests) => Promise.all(requests.filter((r) => r.url.endsWith(ours))
          .map((r) => cache.match(r).then((hit) => hit || old.match(r).then((copy) => copy && cache.put(r, copy)))))))
        .catch((e) => console.warn('huemunch: not taken over from ' + n + ': ' + e))
        .then(() => caches.delete(n))))))
    .then(() => self.clients.claim()));
});

// {keep: [url, ...]}: fetched in the background and kept, each once (a page
// of a new build may ask the old worker, before the new one takes over: it
// keeps them too, as it does every file it serves). The page is told the
// outcome, {kept: {build, missing: [url, ...]}} (the build the page named),
// once every file is kept whole
// or has failed all its tries: only then, with none missing, does it count
// as playable offline.
self.addEventListener('message', (event) => {
  const keep = event.data && Array.isArray(event.data.keep) ? event.data.keep : [];
  if (keep.length === 0) return;
  const scope = self.registration.scope;
  const urls = [...new Set(keep.map((u) => new URL(u, scope)).filter((u) => u.origin === self.location.origin)
    .map((u) => u.href))];
  const source = event.source;
  event.waitUntil(caches.open(CACHE).then((cache) => keepAll(cache, urls))
    .then((missing) => source && source.postMessage({kept: {build: event.data.build, missing}})));
});

// A picture of a kept package, cut out of it; null when the package isn't kept.
const unpacked = new Map();  // package URL -> promise of {files: Map(path -> entry), data}
async function fromPackage(url) {
  const m = PICTURE_PATH.exec(url.pathname);
  if (!m) return null;
  const base = m[1] + m[2];
  const key = base + url.search;
  if (!unpacked.has(key)) {
    unpacked.set(key, (async () => {
      const cache = await caches.open(CACHE);
      const [index, data] = await Promise.all([cache.match(base + '.json' + url.search), cache.match(base + '.data' + url.search)]);
      if (!index || !data) return null;
      const files = new Map((await index.json()).files.map((e) => [e.path, e]));
      return {files, data: new Uint8Array(await data.arrayBuffer())};
    })());
  }
  // One that could not be read is read anew next time.
  const pack = await unpacked.get(key).catch(() => null);
  if (!pack) {
    unpacked.delete(key);
    return null;
  }
  const entry = pack.files.get(m[2] + '/' + decodeURIComponent(m[3]));
  if (!entry) return null;
  return new Response(pack.data.slice(entry.offset, entry.offset + entry.size),
                      {headers: {'Content-Type': 'image/png', 'Content-Length': String(entry.size)}});
}

// Keeps the worker alive until `work` is done. Called once an answer has
// come, which can be after the event stopped taking more time (Firefox then
// throws, and the answer would be lost with it): the work goes on anyway.
function keepAlive(event, work) {
  try {
    event.waitUntil(work);
  } catch (e) {
    work.catch((e) => console.warn('huemunch: not kept: ' + e));
  }
}

// The leaderboards' service, when it serves the page too: its answers are
// live and never kept, so a board is read anew every time and, with the
// network off, the game learns it has no connection and says so.
const isService = (url) => url.pathname.startsWith('/api/');

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin || isService(url)) return;
  if (request.mode === 'navigate') {
    // The page itself from the network when there is one, so a new build is
    // seen at once; the kept copy when there is none.
    event.respondWith(fetch(request).then((response) => {
      if (response.ok) {
        const copy = response.clone();
        keepAlive(event, caches.open(PAGE).then((cache) => cache.put('./', copy)));
      }
      return response;
    }).catch(() => caches.open(PAGE).then((cache) => cache.match('./'))
        .then((hit) => hit || caches.match(request, {ignoreSearch: true}))
        .then((hit) => hit || caches.match('./'))));
    return;
  }
  // Every other file carries the build in its name (?v=), so a kept copy is
  // always the right one.
  // With neither a kept copy nor a network, the page gets a plain "503"
  // answer to report, not a failed fetch.
  // A kept copy is read whole here and handed over from memory: a copy
  // streamed from the cache can break off on its way to the page (Firefox,
  // under load, with many at once), and then the picture is lost. One that
  // can't be read at the moment is read once more.
  const kept = async () => {
    const hit = (await caches.match(request)) || (await fromPackage(url));
    if (!hit) return null;
    const body = await hit.arrayBuffer();
    return new Response(body, {status: hit.status, statusText: hit.statusText, headers: hit.headers});
  };
  event.respondWith(kept().catch(() => sleep(100).then(kept)).catch(() => null)
    .then((hit) => hit || fetch(request).then((response) => {
      if (response.ok) {
        const copy = response.clone();
        keepAlive(event, caches.open(CACHE).then((cache) => cache.put(request, copy)));
      }
      return response;
    }, () => new Response('', {status: 503, statusText: 'No network'}))));
});
