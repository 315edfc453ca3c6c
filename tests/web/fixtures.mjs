// Real bytes for the parsers' tests and the fuzz loop's seeds (fuzz/js/parsers_fuzz.mjs).

export function hex(text) {
  return Uint8Array.from(text.trim().split(/\s+/), (h) => parseInt(h, 16));
}

export function concat(...parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// What libx264 writes for a 64×48 picture: the baseline 3.1 stream's SPS and PPS, and a high 4.0 SPS.
export const BASELINE_SPS = hex("67 42 c0 1f d9 04 7b 01 10 00 00 03 00 10 00 00 03 01 40 f1 83 24 80");
export const BASELINE_PPS = hex("68 cb 83 cb 20");
export const HIGH_SPS = hex("67 64 00 28 ac d9 44 7b 01 10 00 00 03 00 10 00 00 03 01 40 f1 83 19 60");
export const IDR_SLICE_START = hex("65 88 84 1d ff 91 7b 11 78 a0 00 20 17 e2 80 01 88 01 11");

export const START4 = hex("00 00 00 01");
export const START3 = hex("00 00 01");

// The host's framing: flags, presentation time in ms (uint32), wall clock in ms (float64), big-endian.
export function videoMessage({ config = false, key = false, pts = 0, wall = 0, payload = new Uint8Array(0) }) {
  const out = new Uint8Array(13 + payload.length);
  const view = new DataView(out.buffer);
  view.setUint8(0, (config ? 1 : 0) | (key ? 2 : 0));
  view.setUint32(1, pts, false);
  view.setFloat64(5, wall, false);
  out.set(payload, 13);
  return out;
}

// The first frame headers ffmpeg's AAC encoder wrote: 44.1 kHz stereo (345 bytes), 48 kHz mono (219 bytes).
export const FFMPEG_STEREO_HEADER = hex("ff f1 50 80 2b 3f fc");
export const FFMPEG_MONO_HEADER = hex("ff f1 4c 40 1b 7f fc");

// One ADTS frame of the given total length (header included), its payload bytes counting up from seed.
export function adtsFrame({ length, objectType = 2, rateIndex = 4, channelConfig = 2, crc = false, seed = 0 }) {
  const f = new Uint8Array(length);
  f[0] = 0xff;
  f[1] = 0xf0 | (crc ? 0 : 1); // MPEG-4, layer 0, protection_absent
  f[2] = ((objectType - 1) << 6) | (rateIndex << 2) | (channelConfig >> 2);
  f[3] = ((channelConfig & 3) << 6) | ((length >> 11) & 3);
  f[4] = (length >> 3) & 0xff;
  f[5] = ((length & 7) << 5) | 0x1f; // buffer fullness 0x7ff: variable rate
  f[6] = 0xfc;
  for (let i = crc ? 9 : 7; i < length; i++) f[i] = (seed + i) & 0xff;
  return f;
}
