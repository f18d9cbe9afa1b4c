// Keeps the game's files so that it starts and plays with the network off
// after one visit. Each build keeps its files in a cache of its own, named by
// the build; the page itself is kept apart, as last fetched, so that with the
// network off the last build seen starts. A new build's worker fills its
// cache, takes over as soon as the browser lets it and drops the older
// caches; until then the old worker serves the new build's files from the
// network and keeps them too.
'use strict';
const BUILD = '@BUILD@';
const CACHE = 'huemunch-' + BUILD;
const CORE = @CORE@;
const PAGE = 'huemunch-page';

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(CORE).then(() => cache.match('./')))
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

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    // The page itself from the network when there is one, so a new build is
    // seen at once; the kept copy when there is none.
    event.respondWith(fetch(request).then((response) => {
      if (response.ok) {
        const copy = response.clone();
        event.waitUntil(caches.open(PAGE).then((cache) => cache.put('./', copy)));
      }
      return response;
    }).catch(() => caches.open(PAGE).then((cache) => cache.match('./'))
        .then((hit) => hit || caches.match(request, {ignoreSearch: true}))
        .then((hit) => hit || caches.match('./'))));
    return;
  }
  // Every other file carries the build in its name (?v=), so a kept copy is
  // always the right one.
  event.respondWith(caches.match(request).then((hit) => hit || fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
    }
    return response;
  })));
});
