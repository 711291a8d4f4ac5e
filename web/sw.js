// Keeps the whole build in the browser so that a second visit starts without
// the network. The build step (web/package.sh) writes the list of files and a
// version made from their contents into the two lines below; a new build is
// a new version. It takes over only once no page runs the old one (the
// browser's own rule, not skipped): a page that started on one build keeps
// loading that build's files, never one build's script with another's wasm.
// Then the old version's cache goes.
const VERSION = '@BUILD_VERSION@';
const FILES = [/* @BUILD_FILES@ */];
const CACHE = `crumblo-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      // Straight from the server, never from the HTTP cache, so a cache never
      // holds one build's script beside another build's wasm.
      await cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' })));
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith('crumblo-') && name !== CACHE) await caches.delete(name);
      }
    })(),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(CACHE);
      // The page with any query (?autoplay=3&seed=1) is the same page.
      const page = request.mode === 'navigate';
      const hit = await cache.match(page ? './' : request, { ignoreSearch: page });
      if (hit) return hit;
      return fetch(request);
    })(),
  );
});
