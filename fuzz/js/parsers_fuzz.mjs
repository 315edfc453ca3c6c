// The phone client's parsers of the host's bytes (web/lib/video.js, web/lib/adts.js) fed random and mutated
// inputs for a number of seconds: they never throw, frames match their headers, payload views stay inside
// their message, and the ADTS splitter's pending bytes stay bounded and its frames do not depend on how
// the stream was cut into pushes.
//
//   node fuzz/js/parsers_fuzz.mjs SECONDS [SEED]
//
// A failure prints the seed (give it as SEED to run the same inputs again) and the failing input in hex.
import { AdtsSplitter, MAX_FRAME_LENGTH, SAMPLE_RATES } from "../../web/lib/adts.js";
import { codecFromAnnexB, nalTypes, parseVideoMessage } from "../../web/lib/video.js";
import {
  BASELINE_PPS, BASELINE_SPS, HIGH_SPS, IDR_SLICE_START, START3, START4, adtsFrame, concat, videoMessage,
} from "../../tests/web/fixtures.mjs";

const seconds = Number(process.argv[2] ?? 5);
const seed = process.argv[3] !== undefined ? Number(process.argv[3]) >>> 0 : (Math.random() * 2 ** 32) >>> 0;
if (!(seconds >= 0) || !Number.isFinite(seed)) {
  console.error("usage: node fuzz/js/parsers_fuzz.mjs SECONDS [SEED]");
  process.exit(2);
}

// mulberry32: small, seedable, good enough to pick mutations.
let state = seed;
function random() {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
}
const below = (n) => Math.floor(random() * n);
const pick = (list) => list[below(list.length)];

const VIDEO_SEEDS = [
  videoMessage({ config: true, pts: 0, wall: 1700000000123, payload: concat(START4, BASELINE_SPS, START4, BASELINE_PPS) }),
  videoMessage({ key: true, pts: 40, wall: 1700000000163, payload: concat(START3, HIGH_SPS, START3, IDR_SLICE_START) }),
  videoMessage({ pts: 0xffffffff, wall: 0, payload: concat(START4, IDR_SLICE_START) }),
  videoMessage({}),
];
const ADTS_SEEDS = [
  concat(adtsFrame({ length: 345, seed: 1 }), adtsFrame({ length: 7 }), adtsFrame({ length: 219, rateIndex: 3, channelConfig: 1 })),
  concat(adtsFrame({ length: 30, crc: true }), adtsFrame({ length: 9, crc: true }), adtsFrame({ length: 64, channelConfig: 7 })),
  adtsFrame({ length: 2000, rateIndex: 11, seed: 7 }),
];
const INTERESTING = [0x00, 0x01, 0x03, 0x07, 0x67, 0x7f, 0x80, 0xf0, 0xf1, 0xf9, 0xfe, 0xff];

function randomBytes(max) {
  const out = new Uint8Array(below(max + 1));
  for (let i = 0; i < out.length; i++) out[i] = random() < 0.3 ? pick(INTERESTING) : below(256);
  return out;
}

// A few edits of one seed: flipped bits, interesting bytes, inserted start codes or sync words, cut, spliced.
function mutate(seeds) {
  let b = pick(seeds).slice();
  const edits = 1 + below(6);
  for (let e = 0; e < edits; e++) {
    const at = below(b.length + 1);
    switch (below(7)) {
      case 0:
        if (b.length) b[at % b.length] ^= 1 << below(8);
        break;
      case 1:
        if (b.length) b[at % b.length] = pick(INTERESTING);
        break;
      case 2:
        b = concat(b.subarray(0, at), pick([START3, START4, Uint8Array.of(0xff, 0xf1), Uint8Array.of(0xff, 0xf0)]), b.subarray(at));
        break;
      case 3:
        b = b.slice(0, at);
        break;
      case 4:
        b = concat(b.subarray(0, at), b.subarray(Math.min(b.length, at + 1 + below(16))));
        break;
      case 5:
        b = concat(b.subarray(0, at), randomBytes(16), b.subarray(at));
        break;
      default:
        b = concat(b.subarray(0, at), pick(seeds).subarray(below(64)));
    }
  }
  return b;
}

function input(seeds) {
  return random() < 0.25 ? randomBytes(400) : mutate(seeds);
}

class Broken extends Error {}
function check(ok, what) {
  if (!ok) throw new Broken(what);
}

// The bytes as a WebSocket hands them (an ArrayBuffer), as a plain view, or as a view inside a larger buffer.
function wrapped(bytes) {
  switch (below(3)) {
    case 0:
      return { given: bytes.slice().buffer, start: 0 };
    case 1:
      return { given: bytes, start: 0 };
    default: {
      const pad = below(8);
      const big = new Uint8Array(pad + bytes.length + below(8)).fill(0xee);
      big.set(bytes, pad);
      return { given: big.subarray(pad, pad + bytes.length), start: pad };
    }
  }
}

function checkVideo(bytes) {
  const { given, start } = wrapped(bytes);
  const msg = parseVideoMessage(given);
  if (bytes.length < 13) {
    check(msg === null, "a message shorter than the header parsed");
  } else {
    const buffer = given instanceof ArrayBuffer ? given : given.buffer;
    check(msg.payload.buffer === buffer, "payload is not a view of the message");
    check(msg.payload.byteOffset === start + 13, "payload starts elsewhere than after the header");
    check(msg.payload.byteOffset + msg.payload.length === start + bytes.length, "payload runs past the message");
    check(msg.config === ((bytes[0] & 1) !== 0) && msg.key === ((bytes[0] & 2) !== 0), "flags misread");
    check(Number.isInteger(msg.pts) && msg.pts >= 0 && msg.pts < 2 ** 32, "pts out of range");
    check(typeof msg.wall === "number", "wall is no number");
  }
  const codec = codecFromAnnexB(given);
  check(codec === null || /^avc1\.[0-9a-f]{6}$/.test(codec), `bad codec string ${codec}`);
  const types = nalTypes(given);
  check(types.every((t) => t >= 0 && t < 32) && types.length <= bytes.length / 3, "bad NAL types");
  check((codec !== null) <= types.includes(7), "a codec without an SPS");
}

function headerLength(h) {
  return h[1] & 1 ? 7 : 9;
}
function frameLength(h) {
  return ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
}

// Pushes the stream in random pieces; returns the frames' bytes as hex for comparing cuts.
function splitInPieces(stream, pieces) {
  const splitter = new AdtsSplitter();
  const frames = [];
  let at = 0;
  let pushed = 0;
  while (at < stream.length) {
    const n = pieces ? 1 + below(Math.min(stream.length - at, pick([3, 40, 700, 9000]))) : stream.length;
    const { given } = wrapped(stream.subarray(at, at + n));
    at += n;
    for (const f of splitter.push(given)) {
      const d = f.data;
      check(d instanceof Uint8Array && d.length >= 7, "a frame shorter than a header");
      check(d[0] === 0xff && (d[1] & 0xf6) === 0xf0, "a frame without a sync word");
      check(d.length === frameLength(d) && d.length >= headerLength(d), "a frame's length is not its header's");
      check(f.sampleRate === SAMPLE_RATES[(d[2] >> 2) & 0xf], "sample rate not the header's");
      check(f.channels >= 0 && f.channels <= 8 && f.profile >= 1 && f.profile <= 4, "bad channels or profile");
      pushed += d.length;
      frames.push(Buffer.from(d).toString("hex"));
    }
    check(splitter.pendingBytes < MAX_FRAME_LENGTH, `${splitter.pendingBytes} bytes pending`);
  }
  check(pushed + splitter.pendingBytes <= stream.length, "more bytes out than in");
  return frames.join(" ");
}

function checkAdts(stream) {
  const whole = splitInPieces(stream, false);
  check(splitInPieces(stream, true) === whole, "frames depend on how the stream was cut");
}

console.log(`parsers_fuzz: seed ${seed}`);
const deadline = Date.now() + seconds * 1000;
let runs = 0;
let current = null;
try {
  do {
    current = { parser: "video", bytes: input(VIDEO_SEEDS) };
    checkVideo(current.bytes);
    // Streams of a few inputs, as consecutive pushes of one connection would carry them.
    current = { parser: "adts", bytes: concat(...Array.from({ length: 1 + below(4) }, () => input(ADTS_SEEDS))) };
    checkAdts(current.bytes);
    runs++;
  } while (Date.now() < deadline);
} catch (error) {
  const what = error instanceof Broken ? error.message : `threw ${error?.stack ?? error}`;
  console.error(`parsers_fuzz: ${current.parser}: ${what}`);
  console.error(`seed ${seed} (run again: node fuzz/js/parsers_fuzz.mjs ${seconds} ${seed}), after ${runs} runs`);
  console.error(`input (${current.bytes.length} bytes): ${Buffer.from(current.bytes).toString("hex")}`);
  process.exit(1);
}
console.log(`parsers_fuzz: ${runs} runs in ${seconds}s, no fault`);
