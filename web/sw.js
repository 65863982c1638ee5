// The page's service worker: it keeps the game's files in the browser, so that the next visit
// plays without a network. Every file but the page itself (index.html, the manifest) is named
// by its content's digest (web/publish.py): such a file never changes, it is kept as it
// arrived once it is checked against its digest, and a new build, which names its files anew,
// is a new worker that keeps a new store and drops the old one whole. The page and the
// manifest come from the network when it answers and from the store when it does not.
"use strict";
const kBuild = /*CORVALE_BUILD*/null;
// Each kept file's name and SHA-256.
const kKept = /*CORVALE_KEPT*/null;
// One store per place the page is published at, so two copies on one site keep their own.
const kPrefix = "corvale:" + self.registration.scope + ":";
const kStore = kPrefix + kBuild;
const kPage = ["./", "manifest.webmanifest"];

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

// A file named by its digest, kept only when it is what its name says: the browser's cached
// copy (the page has just fetched it), else a fresh one from the network.
async function keepChecked(store, name) {
  for (const cache of ["default", "reload"]) {
    const response = await fetch(name, { cache });
    if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
    const bytes = await response.clone().arrayBuffer();
    if (hex(await crypto.subtle.digest("SHA-256", bytes)) === kKept[name]) {
      await store.put(name, response);
      return;
    }
  }
  throw new Error(`${name} arrived damaged`);
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const store = await caches.open(kStore);
    const old = await caches.keys();
    // What an earlier build of this place kept under the same name (a script that did not
    // change) is taken over, checked again, instead of fetched.
    for (const name of Object.keys(kKept)) {
      let had = null;
      for (const key of old) {
        if (key.startsWith(kPrefix) && key !== kStore) {
          had = had || await (await caches.open(key)).match(name);
        }
      }
      if (had) {
        const digest = hex(await crypto.subtle.digest("SHA-256", await had.clone().arrayBuffer()));
        if (digest === kKept[name]) {
          await store.put(name, had);
          continue;
        }
      }
      await keepChecked(store, name);
    }
    await store.addAll(kPage.map((url) => new Request(url, { cache: "no-cache" })));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) {
      if (key.startsWith(kPrefix) && key !== kStore) await caches.delete(key);
    }
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length);
  if (Object.prototype.hasOwnProperty.call(kKept, name)) {
    // Named by its digest: the kept copy is the file.
    event.respondWith((async () => {
      const kept = await (await caches.open(kStore)).match(name);
      return kept || fetch(request);
    })());
    return;
  }
  const isPage = request.mode === "navigate" || name === "" || name === "index.html" ||
    name === "manifest.webmanifest";
  if (!isPage) return;
  // The page: the network's when it answers (a new build shows at once), else the one kept
  // with this build's files.
  event.respondWith((async () => {
    try {
      return await fetch(request);
    } catch (e) {
      const kept = await (await caches.open(kStore)).match(
        name === "manifest.webmanifest" ? name : "./");
      if (kept) return kept;
      throw e;
    }
  })());
});
