// Waits between reconnection attempts: first, then growing by factor up to max, each spread by ±jitter so
// that many phones cut off together do not come back in step.
export class Backoff {
  #first;
  #max;
  #factor;
  #jitter;
  #random;
  #base;

  constructor({ first = 500, max = 15000, factor = 2, jitter = 0.2, random = Math.random } = {}) {
    if (!(first > 0 && max >= first && factor >= 1 && jitter >= 0 && jitter < 1)) {
      throw new RangeError("Backoff needs 0 < first <= max, factor >= 1 and 0 <= jitter < 1");
    }
    this.#first = first;
    this.#max = max;
    this.#factor = factor;
    this.#jitter = jitter;
    this.#random = random;
    this.#base = first;
  }

  // The milliseconds to wait before the next attempt.
  next() {
    const base = this.#base;
    this.#base = Math.min(this.#max, base * this.#factor);
    const spread = 1 + this.#jitter * (2 * this.#random() - 1);
    return Math.max(0, Math.round(base * spread));
  }

  // After a connection that worked: the next wait is the first again.
  reset() {
    this.#base = this.#first;
  }
}
