// sw.js - the service worker of the talvex page: it keeps one version of the
// game for playing offline. web.sh stamps the version into this file, so a
// new build is a new worker: the browser installs it beside the running
// game, it fetches that version's files (the ones the page already kept are
// not fetched again), takes over at once and drops the older versions' files.
// The page runs the kept version (it says when a newer one has arrived), and
// anything else of the site is fetched and kept as it is asked for. The
// level page (edit.html, its scripts and the level module) is kept with the
// game, so it works offline too.
'use strict';
const version = '@TALVEX_VERSION@';
const cacheName = 'talvex-' + version;
const inflate = typeof DecompressionStream === 'function';
const files = ['index.html', 'manifest.webmanifest', 'favicon.png', 'icon-192.png', 'icon-512.png',
  'edit.html', 'edit.js', 'edit-worker.js', 'talvex-level.js', 'talvex-level.wasm']
  .concat(['talvex.js', 'talvex.wasm', 'talvex.pak'].map((f) => (inflate ? f + '.gz' : f)));

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    for (const f of files) {
      if (await cache.match(f)) continue;
      const response = await fetch(new Request(f, { cache: 'no-cache' }));
      if (!response.ok) throw new Error(`${f}: HTTP ${response.status}`);
      await cache.put(f, response);
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('talvex-') && name !== cacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    const page = request.mode === 'navigate';
    // Every page of the site is the game's, but the level page.
    const levelPage = /\/edit\.html$/.test(new URL(request.url).pathname);
    const kept = await cache.match(page ? (levelPage ? 'edit.html' : 'index.html') : request, { ignoreSearch: true });
    if (kept) return kept;
    const response = await fetch(request);
    if (response.ok && !page && new URL(request.url).search === '') await cache.put(request, response.clone());
    return response;
  })());
});
