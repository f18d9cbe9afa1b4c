// Keeps the game's files so that it starts and plays with the network off
// after one visit. Each build has a cache of its own, named by the build; a
// new build's worker fills its cache, takes over and drops the older ones, so
// the next visit runs the new build.
'use strict';
const BUILD = '@BUILD@';
const CACHE = 'huemunch-' + BUILD;
const CORE = @CORE@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(CORE)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(
        names.filter((n) => n.startsWith('huemunch-') && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    // The page itself from the network when there is one, so a new build is
    // seen at once; the kept copy when there is none.
    event.respondWith(
      fetch(request).catch(() => caches.match(request, {ignoreSearch: true})
        .then((hit) => hit || caches.match('./'))));
    return;
  }
  // Every other file carries the build in its name (?v=), so a kept copy is
  // always the right one.
  event.respondWith(caches.match(request).then((hit) => hit || fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  })));
});
