import { test } from "node:test";
import assert from "node:assert/strict";

import { MoveCoalescer, PointerIds } from "../../web/lib/coalesce.js";

function recorder() {
  const sent = [];
  const coalescer = new MoveCoalescer((m) => sent.push(m));
  // The sent messages as short strings, then forgotten.
  const take = () => sent.splice(0).map(({ t, p, x, y }) => `${t}${p}@${x},${y}`);
  return { coalescer, take };
}

test("moves wait for the frame and only the latest per pointer is sent", () => {
  const { coalescer: c, take } = recorder();
  c.down(0, 0.1, 0.1);
  assert.deepEqual(take(), ["d0@0.1,0.1"], "a down goes at once");
  c.move(0, 0.2, 0.2);
  c.move(0, 0.3, 0.3);
  assert.deepEqual(take(), []);
  assert.equal(c.pending(), 1);
  c.flush();
  assert.deepEqual(take(), ["m0@0.3,0.3"]);
  assert.equal(c.pending(), 0);
  c.flush();
  assert.deepEqual(take(), [], "nothing moved since");
});

test("down and up first send every pending move, in the order pointers first moved", () => {
  const { coalescer: c, take } = recorder();
  c.down(0, 0, 0);
  c.down(1, 1, 1);
  take();
  c.move(1, 0.9, 0.9);
  c.move(0, 0.1, 0.1);
  c.move(1, 0.8, 0.8); // stays second: pointer 1 moved first
  c.up(0, 0.2, 0.2);
  assert.deepEqual(take(), ["m1@0.8,0.8", "m0@0.1,0.1", "u0@0.2,0.2"]);
  c.move(1, 0.7, 0.7);
  c.down(2, 0.5, 0.5);
  assert.deepEqual(take(), ["m1@0.7,0.7", "d2@0.5,0.5"]);
  c.up(1, 0.7, 0.7);
  assert.deepEqual(take(), ["u1@0.7,0.7"], "no stale move after an up");
});

test("PointerIds hands out the lowest free small id and reuses released ones", () => {
  const ids = new PointerIds();
  assert.deepEqual([ids.take(907), ids.take(12), ids.take(5000)], [0, 1, 2]);
  assert.equal(ids.take(12), 1, "taking again keeps the id");
  assert.equal(ids.get(5000), 2);
  ids.release(907);
  assert.equal(ids.get(907), undefined);
  assert.equal(ids.take(31), 0, "the freed 0 first");
  assert.equal(ids.take(32), 3);
  ids.release(12345); // unknown: no harm
  assert.deepEqual([ids.get(31), ids.get(12), ids.get(5000), ids.get(32)], [0, 1, 2, 3]);
});
