// The host's video messages (a 13-byte header, then H.264 Annex-B) decoded with WebCodecs onto a canvas. After a
// decoder error, or when the decoder falls behind, it drops what it has, asks for a key frame and waits for one.
import {parseVideoMessage, codecFromAnnexB} from '../lib/video.js';

// More undecoded chunks than this means the decoder cannot keep up: start again from a key frame.
const MAX_QUEUE = 30;

export const webCodecsMissing = () => typeof VideoDecoder === 'undefined' || typeof EncodedVideoChunk === 'undefined';

export class VideoSink {
  // onSize(w, h) when the picture's size changes; askKey() when a key frame is needed; onFrame() after each
  // drawn frame; onBroken() after a decoder error.
  constructor(canvas, {onSize, askKey, onFrame = () => {}, onBroken = () => {}}) {
    this.canvas = canvas;
    this.ctx2d = canvas.getContext('2d', {alpha: false});
    this.onSize = onSize;
    this.askKey = askKey;
    this.onFrame = onFrame;
    this.onBroken = onBroken;
    this.frames = 0;
    this.messages = 0;
    this.restart();
  }

  // A new connection: it starts with the configuration and a key frame.
  restart() {
    this.needKey = true;
    this.config = null;
    this.close();
  }

  push(buf) {
    this.messages++;
    this.canvas.dataset.messages = String(this.messages);
    const m = parseVideoMessage(buf);
    if (!m) return;
    if (m.config) {
      const codec = codecFromAnnexB(m.payload);
      this.config = m.payload.slice();
      if (codec && codec !== this.codec) this.close();
      this.codec = codec || this.codec;
      return;
    }
    if (!m.key && this.needKey) return;
    if (!this.decoder) {
      if (!m.key || !this.codec) return;
      this.open();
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
      this.broken();
    }
  }

  open() {
    this.decoder = new VideoDecoder({output: (frame) => this.draw(frame), error: () => this.broken()});
    this.decoder.configure({codec: this.codec, optimizeForLatency: true});
  }

  close() {
    if (this.decoder && this.decoder.state !== 'closed') this.decoder.close();
    this.decoder = null;
  }

  broken() {
    this.lost();
    this.onBroken();
  }

  // The picture broke or fell behind: drop the decoder and wait for the next key frame, asking for one.
  lost() {
    this.close();
    this.needKey = true;
    this.askKey();
  }

  // Any picture source (a VideoFrame, a playing <video>) of the given size.
  draw(source, w = source.displayWidth, h = source.displayHeight) {
    if (this.canvas.width !== w || this.canvas.height !== h) {
      this.canvas.width = w;
      this.canvas.height = h;
      this.onSize(w, h);
    }
    this.ctx2d.drawImage(source, 0, 0, w, h);
    if (source.close) source.close();
    this.frames++;
    this.canvas.dataset.frames = String(this.frames);
    this.onFrame();
  }
}
