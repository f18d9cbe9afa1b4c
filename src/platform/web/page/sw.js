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
// which can answer that its copy has not changed.
function keepFile(cache, url) {
  const at = new URL(url, self.registration.scope);
  const built = at.searchParams.has('v') || at.href === self.registration.scope;
  return fetch(url, built ? {cache: 'force-cache'} : {}).then((response) => {
    if (!response.ok) throw new Error(url + ': ' + response.status);
    return cache.put(url, response);
  });
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(CORE.map((url) => keepFile(cache, url))).then(() => cache.match('./')))
    .then((page) => caches.open(PAGE).then((kept) => kept.put('./', page)))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(
        names.filter((n) => n.startsWith('huemunch-') && n !== CACHE && n !== PAGE)
          .map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

// {keep: [url, ...]}: fetched in the background and kept, each once (a page
// of a new build may ask the old worker, before the new one takes over: it
// keeps them too, as it does every file it serves).
self.addEventListener('message', (event) => {
  const keep = event.data && Array.isArray(event.data.keep) ? event.data.keep : [];
  const scope = self.registration.scope;
  const urls = keep.map((u) => new URL(u, scope)).filter((u) => u.origin === self.location.origin);
  event.waitUntil(caches.open(CACHE).then((cache) => Promise.all(urls.map((url) =>
    cache.match(url).then((hit) => hit || keepFile(cache, url.href)).catch((e) => console.warn('huemunch: not kept: ' + url + ': ' + e))))));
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
  event.respondWith(kept().catch(() => new Promise((resolve) => setTimeout(resolve, 100)).then(kept))
    .catch(() => null)
    .then((hit) => hit || fetch(request).then((response) => {
      if (response.ok) {
        const copy = response.clone();
        keepAlive(event, caches.open(CACHE).then((cache) => cache.put(request, copy)));
      }
      return response;
    }, () => new Response('', {status: 503, statusText: 'No network'}))));
});
