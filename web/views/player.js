// One device's picture over "/ws": the WebSocket, the H.264 decoder and the canvas. It acknowledges every video
// message so the host's window never starves, asks for a key frame after a decoder error or when it falls
// behind, and reconnects on its own after a drop, keeping the last picture until the new one arrives.
import {parseVideoMessage, codecFromAnnexB} from '../lib/video.js';
import {parseText, ackMsg, keyFrameMsg} from '../lib/messages.js';
import {Backoff} from '../lib/backoff.js';

// More undecoded chunks than this means the decoder cannot keep up: start again from a key frame.
const MAX_QUEUE = 30;

export const webCodecsMissing = () => typeof VideoDecoder === 'undefined' || typeof EncodedVideoChunk === 'undefined';

export class DevicePlayer {
  // open(): a new WebSocket to the device; events: {hello, failed, text, size, state}
  constructor(canvas, open, events) {
    this.canvas = canvas;
    this.ctx2d = canvas.getContext('2d', {alpha: false});
    this.open = open;
    this.events = events;
    this.backoff = new Backoff();
    this.frames = 0;
    this.messages = 0;
    this.stopped = false;
    this.connect();
  }

  connect() {
    if (this.stopped) return;
    this.total = 0;
    this.needKey = true;
    this.config = null;
    this.fresh = true;
    this.resetDecoder();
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
      // The device's session ended: connect again for a new one.
      this.ws.close();
      return;
    }
    if (m.t === 'v') this.events.size(m.w, m.h);
    this.events.text(m);
  }

  onVideo(buf) {
    this.total += buf.byteLength;
    this.send(ackMsg(this.total));
    this.messages++;
    const m = parseVideoMessage(buf);
    if (!m) return;
    if (m.config) {
      const codec = codecFromAnnexB(m.payload);
      this.config = m.payload.slice();
      if (codec && codec !== this.codec) this.resetDecoder();
      this.codec = codec || this.codec;
      return;
    }
    if (!m.key && this.needKey) return;
    if (!this.decoder) {
      if (!m.key || !this.codec) return;
      this.makeDecoder();
    }
    if (this.decoder.decodeQueueSize > MAX_QUEUE) return this.lost();
    let data = m.payload;
    if (m.key) {
      // The configuration goes in front of every key frame, so a decoder made afresh can start there.
      if (this.config) {
        data = new Uint8Array(this.config.length + m.payload.length);
        data.set(this.config);
        data.set(m.payload, this.config.length);
      }
      this.needKey = false;
    }
    try {
      this.decoder.decode(new EncodedVideoChunk({type: m.key ? 'key' : 'delta', timestamp: m.pts * 1000, data}));
    } catch {
      this.lost();
    }
  }

  makeDecoder() {
    this.decoder = new VideoDecoder({
      output: (frame) => this.draw(frame),
      error: () => this.lost(),
    });
    this.decoder.configure({codec: this.codec, optimizeForLatency: true});
  }

  resetDecoder() {
    if (this.decoder && this.decoder.state !== 'closed') this.decoder.close();
    this.decoder = null;
  }

  // The picture broke or fell behind: drop the decoder and wait for the next key frame, asking for one.
  lost() {
    this.resetDecoder();
    this.needKey = true;
    this.send(keyFrameMsg());
  }

  draw(frame) {
    const w = frame.displayWidth, h = frame.displayHeight;
    if (this.canvas.width !== w || this.canvas.height !== h) {
      this.canvas.width = w;
      this.canvas.height = h;
      this.events.size(w, h);
    }
    this.ctx2d.drawImage(frame, 0, 0, w, h);
    frame.close();
    this.frames++;
    this.canvas.dataset.frames = String(this.frames);
    this.canvas.dataset.messages = String(this.messages);
    if (this.fresh) {
      // A picture arrived on this connection: the next drop starts the waits from the shortest again.
      this.fresh = false;
      this.backoff.reset();
      this.events.state('playing');
    }
  }

  stop() {
    this.stopped = true;
    clearTimeout(this.timer);
    const ws = this.ws;
    this.ws = null;
    if (ws) ws.close();
    this.resetDecoder();
  }
}
