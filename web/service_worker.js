// The site's service worker, so that a page opened once works without the network and the site
// can be installed as an app. On install it stores every file of this build of the site in a
// cache named by the build's version (the build writes both below: web/service_worker.cmake),
// and drops the caches of other builds once it is active. Online, the network answers first, so
// a new build is seen at once; when the network cannot answer, the stored build does, whole and
// of one build, whatever was loaded before.
'use strict';

const version = '@SITE_VERSION@';
const files = [
@SITE_FILES@
];
const cacheName = 'suite-' + version;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    // Past the browser's HTTP cache: the files of this build, not of an older one.
    await cache.addAll(files.map((file) => new Request(file, { cache: 'reload' })));
    // A newer build's worker takes over from an older one at once: pages online read the
    // network anyway, and its store is complete.
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('suite-') && name !== cacheName)
        await caches.delete(name);
    }
  })());
});

// The stored file for an address: the folder's address is its front page, and a run page's
// parameters (?program=...) name no other file.
async function stored(request) {
  const url = new URL(request.url);
  if (url.pathname.endsWith('/'))
    url.pathname += 'index.html';
  url.search = '';
  url.hash = '';
  const cache = await caches.open(cacheName);
  return (await cache.match(url.href)) || Response.error();
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
    return;
  event.respondWith(fetch(request).catch(() => stored(request)));
});
