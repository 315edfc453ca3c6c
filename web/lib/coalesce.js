// Pointer input paced for the link: moves are merged to one per pointer per animation frame, downs and ups
// go at once, and the order between them is kept.

export class MoveCoalescer {
  #send;
  // Pointer id → its latest position; a Map keeps the order pointers were first moved since the last send.
  #moves = new Map();

  constructor(send) {
    this.#send = send;
  }

  down(p, x, y) {
    this.flush();
    this.#send({ t: "d", p, x, y });
  }

  move(p, x, y) {
    const last = this.#moves.get(p);
    if (last) {
      last.x = x;
      last.y = y;
    } else {
      this.#moves.set(p, { x, y });
    }
  }

  up(p, x, y) {
    this.flush();
    this.#send({ t: "u", p, x, y });
  }

  // Sends the pending moves; called once per animation frame.
  flush() {
    if (this.#moves.size === 0) return;
    const moves = [...this.#moves];
    this.#moves.clear();
    for (const [p, { x, y }] of moves) this.#send({ t: "m", p, x, y });
  }

  // How many pointers have a move waiting.
  pending() {
    return this.#moves.size;
  }
}

// The browser's pointer ids are large and never reused; the device wants small ones, reused once free.
export class PointerIds {
  #ids = new Map();

  // The pointer's id: the one it holds, or the lowest free from 0.
  take(browserId) {
    const held = this.#ids.get(browserId);
    if (held !== undefined) return held;
    const used = new Set(this.#ids.values());
    let id = 0;
    while (used.has(id)) id++;
    this.#ids.set(browserId, id);
    return id;
  }

  get(browserId) {
    return this.#ids.get(browserId);
  }

  release(browserId) {
    this.#ids.delete(browserId);
  }
}
