// The PC's sound from "/wsaudio": ADTS AAC frames decoded with WebCodecs and played through a small jitter
// buffer in an AudioWorklet. Browsers let a page make sound only after a tap, so start() runs from one.
import {AdtsSplitter, adtsHeaderLength, audioSpecificConfig} from '../lib/adts.js';
import {Backoff} from '../lib/backoff.js';

export const audioMissing = () => typeof AudioDecoder === 'undefined' || typeof AudioWorkletNode === 'undefined';

export class AudioPlayer {
  // open(): a new WebSocket to "/wsaudio"; onPlaying() once samples play; onLevel(peak of the last second).
  constructor(open, {onPlaying = () => {}, onLevel = () => {}, onError = () => {}} = {}) {
    this.open = open;
    this.onPlaying = onPlaying;
    this.onLevel = onLevel;
    this.onError = onError;
    this.muted = false;
    this.stopped = false;
    this.backoff = new Backoff();
    this.peaks = [];  // [time, peak] of each decoded chunk in the last second
  }

  async start() {
    this.ctx = new AudioContext({sampleRate: 48000, latencyHint: 'interactive'});
    await this.ctx.resume();
    await this.ctx.audioWorklet.addModule(new URL('./jitter_worklet.js', import.meta.url));
    if (this.stopped) return;
    this.node = new AudioWorkletNode(this.ctx, 'jitter-buffer', {outputChannelCount: [2]});
    this.node.port.onmessage = () => this.onPlaying();
    this.gain = this.ctx.createGain();
    this.node.connect(this.gain).connect(this.ctx.destination);
    this.levelTimer = setInterval(() => this.onLevel(this.level()), 250);
    this.connect();
  }

  connect() {
    if (this.stopped) return;
    this.splitter = new AdtsSplitter();
    this.closeDecoder();
    this.timestamp = 0;
    const ws = this.ws = this.open();
    ws.onmessage = (e) => {
      if (typeof e.data === 'string') return;
      for (const frame of this.splitter.push(new Uint8Array(e.data))) this.decode(frame);
    };
    ws.onclose = () => {
      if (ws !== this.ws || this.stopped) return;
      this.ws = null;
      this.timer = setTimeout(() => this.connect(), this.backoff.next());
    };
  }

  decode(frame) {
    if (!this.decoder) {
      this.decoder = new AudioDecoder({output: (data) => this.play(data), error: () => this.closeDecoder()});
      this.decoder.configure({codec: 'mp4a.40.' + frame.profile, sampleRate: frame.sampleRate,
                              numberOfChannels: frame.channels, description: audioSpecificConfig(frame)});
    }
    const raw = frame.data.subarray(adtsHeaderLength(frame.data));
    this.decoder.decode(new EncodedAudioChunk({type: 'key', timestamp: this.timestamp, data: raw}));
    this.timestamp += Math.round(1024 * 1e6 / frame.sampleRate);
    this.backoff.reset();
  }

  play(data) {
    const planes = [];
    let peak = 0;
    for (let c = 0; c < data.numberOfChannels; c++) {
      const plane = new Float32Array(data.numberOfFrames);
      data.copyTo(plane, {planeIndex: c, format: 'f32-planar'});
      for (let i = 0; i < plane.length; i++) peak = Math.max(peak, Math.abs(plane[i]));
      planes.push(plane);
    }
    data.close();
    const now = performance.now();
    this.peaks.push([now, this.muted ? 0 : peak]);
    while (this.peaks.length && this.peaks[0][0] < now - 1000) this.peaks.shift();
    this.node.port.postMessage(planes, planes.map((p) => p.buffer));
  }

  // The loudest sample played in the last second, 0 to 1 (0 while muted).
  level() {
    const now = performance.now();
    let peak = 0;
    for (const [t, p] of this.peaks) if (t >= now - 1000) peak = Math.max(peak, p);
    return peak;
  }

  mute(on) {
    this.muted = on;
    if (this.gain) this.gain.gain.value = on ? 0 : 1;
  }

  closeDecoder() {
    if (this.decoder && this.decoder.state !== 'closed') this.decoder.close();
    this.decoder = null;
  }

  stop() {
    this.stopped = true;
    clearTimeout(this.timer);
    clearInterval(this.levelTimer);
    if (this.ws) this.ws.close();
    this.ws = null;
    this.closeDecoder();
    if (this.ctx) this.ctx.close().catch(() => {});
  }
}
