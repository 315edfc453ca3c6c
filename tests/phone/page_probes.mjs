// What the suite watches from inside a phone page, put in before the client's own scripts run: every
// WebSocket message the page sends (with its time), the binary messages it receives, and each pointer
// event's own time stamp (when the input happened) and the time it reached the page. The client is not changed; the page's WebSocket is a subclass that counts.
export const probeScript = () => {
  const sent = [];
  const received = { binary: 0, text: 0, config: 0 };
  const pointers = [];
  // keep: false stops the logs (not the counts), so that they do not weigh on a measure of the page's heap.
  const probe = (window.__probe = { sent, received, pointers, keep: true });
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    if (probe.keep && sent.length < 20000) sent.push({ at: performance.now(), text: typeof data === 'string' ? data : null });
    return send.call(this, data);
  };
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => {
        if (typeof e.data === 'string') received.text++;
        else received.binary++;
        // The host's video header starts with its flags; 1 marks a configuration (no picture of its own).
        if (e.data instanceof ArrayBuffer && e.data.byteLength > 0 && new Uint8Array(e.data, 0, 1)[0] & 1) received.config++;
      });
    }
  };
  for (const type of ['pointerdown', 'pointermove', 'pointerup'])
    window.addEventListener(type, (e) => probe.keep && pointers.length < 20000 && pointers.push({ type, at: e.timeStamp, seen: performance.now() }), true);
};

// The JSON messages the page sent since `from` (an index into the send log), parsed.
export async function sentSince(page, from = 0) {
  const texts = await page.evaluate((i) => window.__probe.sent.slice(i).map((m) => m.text), from);
  return texts.filter((t) => t !== null).map((t) => {
    try {
      return JSON.parse(t);
    } catch {
      return { unparsed: t };
    }
  });
}

export const sentCount = (page) => page.evaluate(() => window.__probe.sent.length);

// Message types that act on a device; a viewer who may only watch must never send them.
export const inputTypes = new Set(['d', 'm', 'u', 'key', 'text', 'clip_set']);
