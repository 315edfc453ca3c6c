// Where a picture goes inside a box, and where a pointer falls on it.

const ZERO_BOX = Object.freeze({ x: 0, y: 0, w: 0, h: 0 });

function positive(...values) {
  return values.every((v) => Number.isFinite(v) && v > 0);
}

// The picture contained in the box: aspect kept, centred, in whole CSS pixels and never larger than the box.
export function fitContain(boxW, boxH, picW, picH) {
  if (!positive(boxW, boxH, picW, picH)) return { ...ZERO_BOX };
  const bw = Math.floor(boxW);
  const bh = Math.floor(boxH);
  if (bw === 0 || bh === 0) return { ...ZERO_BOX };
  let w = bw;
  let h = bh;
  // Cross products pick the limiting side without a division's rounding.
  if (picW * bh >= picH * bw) h = Math.min(bh, Math.max(1, Math.round((picH * bw) / picW)));
  else w = Math.min(bw, Math.max(1, Math.round((picW * bh) / picH)));
  return { x: Math.floor((bw - w) / 2), y: Math.floor((bh - h) / 2), w, h };
}

function clamp01(v) {
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

// The point as fractions of rect ({left, top, width, height}, as getBoundingClientRect gives), held to 0..1
// so that a pointer dragged past the edge still lands on it.
export function pointToFraction(clientX, clientY, rect) {
  const x = rect.width > 0 ? (clientX - rect.left) / rect.width : 0;
  const y = rect.height > 0 ? (clientY - rect.top) / rect.height : 0;
  return { x: clamp01(x), y: clamp01(y) };
}

// The point as fractions of a picW×picH picture shown contained (letterboxed) in rect; null on the bars
// around it, or when there is no picture.
export function letterboxedFraction(clientX, clientY, rect, picW, picH) {
  if (!positive(rect.width, rect.height, picW, picH)) return null;
  const scale = Math.min(rect.width / picW, rect.height / picH);
  const w = picW * scale;
  const h = picH * scale;
  const x = (clientX - (rect.left + (rect.width - w) / 2)) / w;
  const y = (clientY - (rect.top + (rect.height - h) / 2)) / h;
  if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) return null;
  return { x, y };
}
