// Plays decoded samples with a small buffer in front: it starts once PREFILL is queued, keeps the delay under
// MAX (dropping the oldest samples when the network delivers a burst), and after running dry fills up again.
// A burst that leaves the queue high for good (the PC's encoder starting hands over most of a second at
// once) would keep its delay as long as the sound plays: when the queue never ran below SPARE over a whole
// WINDOW, what it holds beyond PREFILL is dropped.
const PREFILL = 0.06;
const MAX = 0.25;
const KEEP_AFTER_DROP = 0.1;
const WINDOW = 2;
const SPARE = 0.1;

class JitterBuffer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.size = Math.ceil(sampleRate * 2);
    this.rings = [new Float32Array(this.size), new Float32Array(this.size)];
    this.read = 0;
    this.queued = 0;
    this.playing = false;
    this.told = false;
    this.lowest = Infinity;  // the least queued since the window began
    this.windowLeft = WINDOW * sampleRate;
    this.port.onmessage = (e) => this.take(e.data);
  }

  take(planes) {
    const n = planes[0].length;
    if (n > this.size) return;
    for (let c = 0; c < 2; c++) {
      const src = planes[Math.min(c, planes.length - 1)];
      const ring = this.rings[c];
      let w = (this.read + this.queued) % this.size;
      for (let i = 0; i < n; i++) {
        ring[w] = src[i];
        if (++w === this.size) w = 0;
      }
    }
    this.queued = Math.min(this.size, this.queued + n);
    if (this.queued > MAX * sampleRate) this.drop(this.queued - Math.floor(KEEP_AFTER_DROP * sampleRate));
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const n = out[0].length;
    if (!this.playing && this.queued >= PREFILL * sampleRate) this.playing = true;
    if (!this.playing || this.queued < n) {
      this.playing = false;
      for (const ch of out) ch.fill(0);
      return true;
    }
    for (let c = 0; c < out.length; c++) {
      const ring = this.rings[Math.min(c, 1)];
      let r = this.read;
      for (let i = 0; i < n; i++) {
        out[c][i] = ring[r];
        if (++r === this.size) r = 0;
      }
    }
    this.read = (this.read + n) % this.size;
    this.queued -= n;
    this.trim(n);
    if (!this.told) {
      this.told = true;
      this.port.postMessage('playing');
    }
    return true;
  }

  // Called after each block played.
  trim(n) {
    this.lowest = Math.min(this.lowest, this.queued);
    this.windowLeft -= n;
    if (this.windowLeft > 0) return;
    if (this.lowest > SPARE * sampleRate) this.drop(this.lowest - Math.floor(PREFILL * sampleRate));
    this.lowest = Infinity;
    this.windowLeft = WINDOW * sampleRate;
  }

  // The oldest n samples go unplayed.
  drop(n) {
    this.read = (this.read + n) % this.size;
    this.queued -= n;
  }
}

registerProcessor('jitter-buffer', JitterBuffer);
