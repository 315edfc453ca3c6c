// Keeps the app's own files so that it opens without the network. Only these files: never video, never an
// answer of the PC or the relay. Network first, so an update is seen at once; the copy serves when offline.
const CACHE = 'corvane-shell';
const SHELL = [
  './', 'index.html', 'app.css', 'app.js', 'manifest.webmanifest', 'icon.svg',
  'audio/jitter_worklet.js', 'audio/player.js',
  'lib/adts.js', 'lib/backoff.js', 'lib/bytes.js', 'lib/coalesce.js', 'lib/fallback_socket.js', 'lib/fit.js', 'lib/messages.js', 'lib/pcs.js',
  'lib/road.js', 'lib/thumbs.js', 'lib/video.js',
  'ui/dom.js', 'ui/pc_api.js', 'ui/relay_api.js',
  'views/audio_switch.js', 'views/clipboard_sheets.js', 'views/desk_keys.js', 'views/desk_pointer.js', 'views/desk_rtc.js',
  'views/desktop.js', 'views/device.js', 'views/device_menu.js', 'views/files.js', 'views/game.js',
  'views/getin.js', 'views/mirror.js', 'views/pcs.js', 'views/player.js', 'views/progress.js', 'views/video_sink.js',
  'views/wake.js', 'views/wall.js',
];
const shellUrls = new Set(SHELL.map((p) => new URL(p, self.registration.scope).href));

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll([...shellUrls])).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  url.hash = '';
  if (e.request.method !== 'GET' || !shellUrls.has(url.href)) return;
  e.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const fresh = await fetch(e.request, {cache: 'no-cache'});
      if (fresh.ok) cache.put(url.href, fresh.clone());
      return fresh;
    } catch {
      const kept = await cache.match(url.href);
      if (kept) return kept;
      throw new Error('offline');
    }
  })());
});
