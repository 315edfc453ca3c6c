// What the phone remembers, in a Web Storage (localStorage): the PCs it reaches, its own device id and
// name, and the relay account's session.

const PREFIX = "corvane.";
const PCS_KEY = PREFIX + "pcs";
const DEVICE_KEY = PREFIX + "device";
const SESSION_KEY = PREFIX + "session";
const PHONE_NAME_KEY = PREFIX + "phone";

const DEVICE_ID_BYTES = 16;

function cryptoRandom(array) {
  return globalThis.crypto.getRandomValues(array);
}

function isPc(value) {
  return value !== null && typeof value === "object" && typeof value.id === "string" && value.id !== "";
}

// A PC: {id, name, road ("relay" | "local"), hostId, token, role, exp, opened}.
export class PcStore {
  #storage;
  #now;
  #random;

  // random fills a Uint8Array with random bytes, as crypto.getRandomValues does.
  constructor(storage, now = Date.now, random = cryptoRandom) {
    this.#storage = storage;
    this.#now = now;
    this.#random = random;
  }

  // Whatever was stored, read as the PCs it holds: a damaged or foreign value reads as none.
  #read() {
    let value;
    try {
      value = JSON.parse(this.#storage.getItem(PCS_KEY) ?? "[]");
    } catch {
      return [];
    }
    return Array.isArray(value) ? value.filter(isPc) : [];
  }

  #write(pcs) {
    this.#storage.setItem(PCS_KEY, JSON.stringify(pcs));
  }

  // The PCs, the one opened last first; never opened ones after, in the order they were added.
  list() {
    return this.#read()
      .map((pc, order) => ({ pc, order }))
      .sort((a, b) => (Number(b.pc.opened) || 0) - (Number(a.pc.opened) || 0) || a.order - b.order)
      .map(({ pc }) => pc);
  }

  get(id) {
    return this.#read().find((pc) => pc.id === id) ?? null;
  }

  // Adds the PC or replaces the one with its id. A replacement without "opened" keeps the old one's, so that
  // pairing a PC again does not move it down the list.
  put(pc) {
    if (!isPc(pc)) throw new TypeError("a PC needs a non-empty string id");
    const pcs = this.#read();
    const at = pcs.findIndex((old) => old.id === pc.id);
    if (at < 0) {
      pcs.push({ ...pc });
    } else {
      const kept = pc.opened === undefined && pcs[at].opened !== undefined ? { opened: pcs[at].opened } : {};
      pcs[at] = { ...pc, ...kept };
    }
    this.#write(pcs);
  }

  remove(id) {
    const pcs = this.#read();
    const left = pcs.filter((pc) => pc.id !== id);
    if (left.length !== pcs.length) this.#write(left);
  }

  // Marks the PC opened now; returns it, or null when there is none with that id.
  opened(id) {
    const pcs = this.#read();
    const pc = pcs.find((p) => p.id === id);
    if (!pc) return null;
    pc.opened = this.#now();
    this.#write(pcs);
    return pc;
  }

  // This phone's id, made once from random bytes (32 hex digits) and kept.
  deviceId() {
    const kept = this.#storage.getItem(DEVICE_KEY);
    if (typeof kept === "string" && /^[0-9a-f]{32}$/.test(kept)) return kept;
    const bytes = this.#random(new Uint8Array(DEVICE_ID_BYTES));
    const id = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
    this.#storage.setItem(DEVICE_KEY, id);
    return id;
  }

  // The relay account's session, or "" when signed out.
  session() {
    return this.#text(SESSION_KEY);
  }

  setSession(session) {
    this.#setText(SESSION_KEY, session);
  }

  // The name this phone goes by on the PCs, or "".
  phoneName() {
    return this.#text(PHONE_NAME_KEY);
  }

  setPhoneName(name) {
    this.#setText(PHONE_NAME_KEY, name);
  }

  #text(key) {
    return this.#storage.getItem(key) ?? "";
  }

  #setText(key, value) {
    if (value) this.#storage.setItem(key, String(value));
    else this.#storage.removeItem(key);
  }
}
