import { test } from "node:test";
import assert from "node:assert/strict";

import { Backoff } from "../../web/lib/backoff.js";

function delays(backoff, n) {
  return Array.from({ length: n }, () => backoff.next());
}

test("waits grow from first by factor up to max; reset starts over", () => {
  const mid = () => 0.5; // no spread
  const backoff = new Backoff({ random: mid });
  assert.deepEqual(delays(backoff, 8), [500, 1000, 2000, 4000, 8000, 15000, 15000, 15000]);
  backoff.reset();
  assert.deepEqual(delays(backoff, 2), [500, 1000]);
  assert.deepEqual(delays(new Backoff({ first: 100, max: 1000, factor: 3, random: mid }), 4), [100, 300, 900, 1000]);
});

test("each wait is spread by ±jitter around its step", () => {
  const cases = [
    { random: () => 0, want: [400, 800, 1600] },
    { random: () => 0.999999, want: [600, 1200, 2400] },
    { random: () => 0.75, want: [550, 1100, 2200] },
  ];
  for (const { random, want } of cases) assert.deepEqual(delays(new Backoff({ random }), 3), want);
  // With the real random source every wait stays inside its band and they differ.
  const backoff = new Backoff({ max: 500 });
  const got = delays(backoff, 200);
  assert.ok(got.every((d) => d >= 400 && d <= 600), "inside ±20 %");
  assert.ok(new Set(got).size > 10, "spread out");
  assert.deepEqual(delays(new Backoff({ jitter: 0, random: () => 0 }), 2), [500, 1000], "no jitter");
});

test("settings that cannot work are refused", () => {
  for (const bad of [{ first: 0 }, { first: 2000, max: 1000 }, { factor: 0.5 }, { jitter: 1 }, { jitter: -0.1 }]) {
    assert.throws(() => new Backoff(bad), RangeError, JSON.stringify(bad));
  }
});
