// The host's AAC audio as ADTS frames: cutting a byte stream into whole frames, and the decoder's description.
import { asBytes } from "./bytes.js";

// Sampling frequencies by ADTS/AudioSpecificConfig index; 13 and 14 are reserved, 15 (explicit rate) is not
// allowed in ADTS.
export const SAMPLE_RATES = [96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350];

const SHORT_HEADER = 7;
const CRC_HEADER = 9;
// frame_length has 13 bits: no frame is longer, so no more than one cut frame is ever kept between pushes.
export const MAX_FRAME_LENGTH = 8191;

function headerLength(b, at) {
  return b[at + 1] & 1 ? SHORT_HEADER : CRC_HEADER;
}

// 7, or 9 when the header carries a CRC (protection_absent is 0); null without the first two bytes.
export function adtsHeaderLength(bytes) {
  const b = asBytes(bytes);
  return b && b.length >= 2 ? headerLength(b, 0) : null;
}

// The frame length a header at b[at] claims (13 bits over bytes 3 to 5, header included).
function frameLength(b, at) {
  return ((b[at + 3] & 3) << 11) | (b[at + 4] << 3) | (b[at + 5] >> 5);
}

// A plausible header starts at b[at] (at least 7 bytes there): sync word 0xFFF, layer 0, a known sampling
// frequency index, and a frame length that holds at least the header.
function plausibleHeader(b, at) {
  if (b[at] !== 0xff || (b[at + 1] & 0xf6) !== 0xf0) return false;
  if (((b[at + 2] >> 2) & 0xf) >= SAMPLE_RATES.length) return false;
  return frameLength(b, at) >= headerLength(b, at);
}

// The few bytes at the end of a push that could still begin a header the next push completes.
function couldBeginHeader(b, at) {
  if (b[at] !== 0xff) return false;
  return at + 1 >= b.length || (b[at + 1] & 0xf6) === 0xf0;
}

function describe(b, at, length) {
  const data = b.slice(at, at + length);
  const config = ((b[at + 2] & 1) << 2) | (b[at + 3] >> 6);
  return {
    data,
    sampleRate: SAMPLE_RATES[(b[at + 2] >> 2) & 0xf],
    // Configuration 7 is eight channels (7.1); 0 means the layout is given inside the stream.
    channels: config === 7 ? 8 : config,
    // The MPEG-4 audio object type (2 = AAC LC), as AudioSpecificConfig and "mp4a.40.N" name it.
    profile: (b[at + 2] >> 6) + 1,
  };
}

// Cuts pushed bytes into whole ADTS frames, whatever sizes they come in: a frame cut across pushes waits for
// its rest, bytes that are no frame are passed over up to the next plausible header.
export class AdtsSplitter {
  #pending = new Uint8Array(0);

  // Every frame completed by these bytes, in order; each frame's data is a copy of its own.
  push(bytes) {
    const incoming = asBytes(bytes);
    if (!incoming) throw new TypeError("AdtsSplitter.push takes bytes");
    const b = this.#pending.length === 0 ? incoming : concat(this.#pending, incoming);
    const frames = [];
    let at = 0;
    while (at + SHORT_HEADER <= b.length) {
      if (!plausibleHeader(b, at)) {
        at++;
        continue;
      }
      const length = frameLength(b, at);
      if (at + length > b.length) break;
      frames.push(describe(b, at, length));
      at += length;
    }
    if (at + SHORT_HEADER > b.length) {
      while (at < b.length && !couldBeginHeader(b, at)) at++;
    }
    // A copy: the caller's buffer is not held on to.
    this.#pending = b.slice(at);
    return frames;
  }

  // Bytes kept for the next push: at most one cut frame.
  get pendingBytes() {
    return this.#pending.length;
  }
}

function concat(a, b) {
  const out = new Uint8Array(a.length + b.length);
  out.set(a, 0);
  out.set(b, a.length);
  return out;
}

// The two AudioSpecificConfig bytes AudioDecoder takes as its description: object type (5 bits), sampling
// frequency index (4), channel configuration (4), then three zero flags. Takes a frame from the splitter.
export function audioSpecificConfig({ profile, sampleRate, channels }) {
  const rateIndex = SAMPLE_RATES.indexOf(sampleRate);
  if (rateIndex < 0) throw new RangeError(`no sampling frequency index for ${sampleRate} Hz`);
  if (!Number.isInteger(profile) || profile < 1 || profile > 31) throw new RangeError(`bad audio object type ${profile}`);
  // Configurations 0 to 6 name that many channels; 7 names eight; seven channels have none.
  const config = channels === 8 ? 7 : channels;
  if (!Number.isInteger(config) || config < 0 || config > 7 || channels === 7) {
    throw new RangeError(`no channel configuration for ${channels} channels`);
  }
  return new Uint8Array([(profile << 3) | (rateIndex >> 1), ((rateIndex & 1) << 7) | (config << 3)]);
}
