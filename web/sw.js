// The game's files, kept for offline play once loaded. The page and the program are asked
// for first (a new build is seen at once when online); the server's API is never cached.
"use strict";
const CACHE = "knitwalk-v1";
const FILES = ["./", "index.html", "knitwalk.js", "knitwalk.wasm", "knitwalk.data", "manifest.webmanifest", "icon.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== self.location.origin) return;
  const file = url.pathname.split("/").pop();
  if (file !== "" && !FILES.includes(file)) return;  // the API goes to the network
  event.respondWith(
    fetch(event.request)
      .then((reply) => {
        if (reply.ok) {
          const copy = reply.clone();
          caches.open(CACHE).then((c) => c.put(event.request, copy));
        }
        return reply;
      })
      .catch(() => caches.match(event.request, { ignoreSearch: true })));
});
