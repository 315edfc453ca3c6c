// One device's picture over "/ws": the WebSocket and its video sink. It acknowledges every video message so the
// host's window never starves, and reconnects on its own after a drop, keeping the last picture until the new
// one arrives.
import {parseText, ackMsg, keyFrameMsg} from '../lib/messages.js';
import {Backoff} from '../lib/backoff.js';
import {VideoSink} from './video_sink.js';

export {webCodecsMissing} from './video_sink.js';

export class DevicePlayer {
  // open(): a new WebSocket; events: {hello, failed, text, size, state}
  constructor(canvas, open, events) {
    this.open = open;
    this.events = events;
    this.backoff = new Backoff();
    this.stopped = false;
    this.sink = new VideoSink(canvas, {
      onSize: (w, h) => events.size(w, h),
      askKey: () => this.send(keyFrameMsg()),
      onFrame: () => {
        if (!this.fresh) return;
        // A picture arrived on this connection: the next drop starts the waits from the shortest again.
        this.fresh = false;
        this.backoff.reset();
        events.state('playing');
      },
      onBroken: () => events.broken && events.broken(),
    });
    this.connect();
  }

  connect() {
    if (this.stopped) return;
    this.total = 0;
    this.fresh = true;
    this.sink.restart();
    const ws = this.ws = this.open();
    this.events.state('connecting');
    ws.onmessage = (e) => (typeof e.data === 'string' ? this.onText(e.data) : this.onVideo(e.data));
    ws.onclose = () => {
      if (ws !== this.ws) return;
      this.ws = null;
      this.retry();
    };
  }

  retry() {
    if (this.stopped || this.timer) return;
    this.events.state('waiting');
    this.timer = setTimeout(() => { this.timer = null; this.connect(); }, this.backoff.next());
  }

  // Closes the connection now and opens a new one at once (another window, another quality).
  reconnect() {
    const ws = this.ws;
    this.ws = null;
    if (ws) ws.close();
    clearTimeout(this.timer);
    this.timer = null;
    this.connect();
  }

  send(text) {
    if (this.ws && this.ws.readyState === WebSocket.OPEN) this.ws.send(text);
  }

  onText(text) {
    const m = parseText(text);
    if (!m) return;
    if (m.t === 'hello') {
      if (m.video === false) {
        this.events.failed(m.err || '打不開畫面');
        this.ws.close();
        return;
      }
      this.events.hello(m);
      return;
    }
    if (m.t === 'err' && m.msg === 'video') {
      // The session ended: connect again for a new one.
      this.ws.close();
      return;
    }
    if (m.t === 'v') this.events.size(m.w, m.h);
    this.events.text(m);
  }

  onVideo(buf) {
    this.total += buf.byteLength;
    this.send(ackMsg(this.total));
    this.sink.push(buf);
  }

  stop() {
    this.stopped = true;
    clearTimeout(this.timer);
    const ws = this.ws;
    this.ws = null;
    if (ws) ws.close();
    this.sink.close();
  }
}
