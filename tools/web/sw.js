// The page's service worker (tools/web/package.py fills in the build's name
// and files). It keeps one build's files in one cache:
//   install:  every file of the build goes into the cache "multidrop-BUILD";
//             the worker then waits: a game that is running keeps the build it
//             started with, files and all;
//   activate: once no page of the old build is open (the next launch), or
//             when a page that is just loading asks for it before its game
//             starts; the other builds' caches are deleted;
//   fetch:    a file of the build comes from the cache (the page's address,
//             whatever its query, is the page); anything else (the access
//             report) goes to the network.
'use strict';
const BUILD = '@MD_BUILD@';
const FILES = @MD_FILES@;
const CACHE = 'multidrop-' + BUILD;
const scope = new URL(self.registration.scope);
const page = new URL('./', scope).href;
const cached = new Set(FILES.map(f => new URL(f, scope).href));

self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(FILES)));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(k => k.startsWith('multidrop-') && k !== CACHE).map(k => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// Only a page still loading, before its game has started, asks for this.
self.addEventListener('message', event => {
  if (event.data === 'activate-before-start') self.skipWaiting();
});

self.addEventListener('fetch', event => {
  const req = event.request;
  if (req.method !== 'GET') return;
  const url = new URL(req.url);
  url.hash = '';
  let key = null;
  if (req.mode === 'navigate' && url.origin === scope.origin &&
      (url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html')) {
    key = page;
  } else {
    url.search = '';
    if (cached.has(url.href)) key = url.href;
  }
  if (!key) return;
  event.respondWith(caches.open(CACHE).then(cache => cache.match(key)).then(hit => hit || fetch(req)));
});
