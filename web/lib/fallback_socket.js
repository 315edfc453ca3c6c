// A WebSocket that tries its addresses in turn: the next one when the current one fails or has not opened
// within the wait. It passes on what the one that opened receives; only the last address failing, or the
// open one closing, closes it. make(url) gives a WebSocket (injected, so it can be tested without a network).
export class FallbackSocket {
  constructor(urls, make, {waitMs = 3000, onFallback = () => {}, setTimer = setTimeout, clearTimer = clearTimeout} = {}) {
    this.urls = urls;
    this.make = make;
    this.waitMs = waitMs;
    this.onFallback = onFallback;
    this.setTimer = setTimer;
    this.clearTimer = clearTimer;
    this.binaryType = 'arraybuffer';
    this.onmessage = null;
    this.onclose = null;
    this.onopen = null;
    this.closed = false;
    this.at = -1;
    this.next();
  }

  get readyState() { return this.closed ? 3 : this.ws ? this.ws.readyState : 0; }
  get url() { return this.ws ? this.ws.url : ''; }

  next() {
    this.at++;
    const ws = this.ws = this.make(this.urls[this.at]);
    ws.binaryType = this.binaryType;
    let opened = false;
    const last = this.at === this.urls.length - 1;
    const giveUp = () => {
      if (ws !== this.ws || opened || this.closed) return;
      this.clearTimer(this.timer);
      ws.onclose = null;
      ws.close();
      this.onFallback(this.urls[this.at]);
      this.next();
    };
    if (!last) this.timer = this.setTimer(giveUp, this.waitMs);
    ws.onopen = () => {
      if (ws !== this.ws) return;
      opened = true;
      this.clearTimer(this.timer);
      if (this.onopen) this.onopen();
    };
    ws.onmessage = (e) => { if (ws === this.ws && this.onmessage) this.onmessage(e); };
    ws.onclose = (e) => {
      if (ws !== this.ws) return;
      if (!opened && !last && !this.closed) return giveUp();
      this.finish(e);
    };
  }

  finish(e) {
    if (this.closed) return;
    this.closed = true;
    this.clearTimer(this.timer);
    if (this.onclose) this.onclose(e || {});
  }

  send(data) { if (this.ws && this.ws.readyState === 1) this.ws.send(data); }

  close() {
    if (this.ws) {
      this.ws.onclose = null;
      this.ws.close();
    }
    this.finish();
  }
}
