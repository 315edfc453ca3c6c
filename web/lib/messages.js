// The viewer's JSON messages to the host, and reading the host's.

// The key names the host maps to Android key codes.
export const KEY_NAMES = Object.freeze([
  "back", "home", "menu", "volup", "voldown", "mute", "enter", "bksp", "fdel",
  "left", "right", "up", "down", "tab", "esc",
]);

const TOUCH_TYPES = ["d", "m", "u"];

// Input goes to the further devices of "ids" too (mirrored input); without any, the member stays out.
function withIds(msg, ids) {
  const list = ids ? Array.from(ids) : [];
  if (list.length > 0) msg.ids = list;
  return JSON.stringify(msg);
}

// A touch: t "d" (down), "m" (move) or "u" (up); p the pointer id; x, y fractions of the picture.
export function touchMsg(t, p, x, y, ids) {
  if (!TOUCH_TYPES.includes(t)) throw new RangeError(`touch type must be d, m or u, not ${t}`);
  return withIds({ t, p, x, y }, ids);
}

export function keyMsg(name, ids) {
  if (!KEY_NAMES.includes(name)) throw new RangeError(`unknown key ${name}`);
  return withIds({ t: "key", k: name }, ids);
}

export function textMsg(text, ids) {
  return withIds({ t: "text", text: String(text) }, ids);
}

// Sets the device's clipboard; with paste, the device pastes it where its cursor is.
export function clipSetMsg(text, paste, ids) {
  const msg = { t: "clip_set", text: String(text) };
  if (paste) msg.k = "paste";
  return withIds(msg, ids);
}

export function clipGetMsg() {
  return JSON.stringify({ t: "clip_get" });
}

// The total of video bytes received so far; the host paces its sending by it.
export function ackMsg(total) {
  return JSON.stringify({ t: "a", n: total });
}

export function keyFrameMsg() {
  return JSON.stringify({ t: "kf" });
}

export function pingMsg() {
  return JSON.stringify({ t: "ping" });
}

// A text message from the host: the object when it is a JSON object with a string "t", otherwise null.
export function parseText(text) {
  if (typeof text !== "string") return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  return typeof value.t === "string" ? value : null;
}
