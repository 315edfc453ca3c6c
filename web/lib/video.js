// The host's binary video messages and the H.264 stream inside them.
import { asBytes } from "./bytes.js";

// flags (1), presentation time in ms (uint32), the host's wall clock in ms since 1970 (float64), big-endian.
export const VIDEO_HEADER_LENGTH = 13;

const FLAG_CONFIG = 1;
const FLAG_KEY = 2;
const NAL_SPS = 7;

// One message from the host → {config, key, pts, wall, payload}; payload is a view into the message, not a
// copy. Null for anything shorter than the header or not binary.
export function parseVideoMessage(bytes) {
  const b = asBytes(bytes);
  if (!b || b.length < VIDEO_HEADER_LENGTH) return null;
  const view = new DataView(b.buffer, b.byteOffset, VIDEO_HEADER_LENGTH);
  const flags = view.getUint8(0);
  return {
    config: (flags & FLAG_CONFIG) !== 0,
    key: (flags & FLAG_KEY) !== 0,
    pts: view.getUint32(1, false),
    wall: view.getFloat64(5, false),
    payload: b.subarray(VIDEO_HEADER_LENGTH),
  };
}

// Offsets of the first byte of each NAL unit (the header byte after a 00 00 01 start code; a 4-byte start
// code is a zero byte followed by a 3-byte one).
function nalStarts(b) {
  const starts = [];
  for (let i = 2; i < b.length; i++) {
    if (b[i] !== 1 || b[i - 1] !== 0 || b[i - 2] !== 0) continue;
    if (i + 1 < b.length) starts.push(i + 1);
  }
  return starts;
}

// The nal_unit_type of every NAL unit of an Annex-B stream, in order.
export function nalTypes(bytes) {
  const b = asBytes(bytes);
  if (!b) return [];
  return nalStarts(b).map((at) => b[at] & 0x1f);
}

function hex2(n) {
  return n.toString(16).padStart(2, "0");
}

// The WebCodecs codec string "avc1.PPCCLL" from the first SPS (profile_idc, the constraint flags, level_idc:
// the three bytes after its header), or null when there is no SPS or it is cut before them.
export function codecFromAnnexB(bytes) {
  const b = asBytes(bytes);
  if (!b) return null;
  const sps = nalStarts(b).find((at) => (b[at] & 0x1f) === NAL_SPS);
  if (sps === undefined || sps + 3 >= b.length) return null;
  return "avc1." + hex2(b[sps + 1]) + hex2(b[sps + 2]) + hex2(b[sps + 3]);
}
