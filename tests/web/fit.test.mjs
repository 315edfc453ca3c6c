import { test } from "node:test";
import assert from "node:assert/strict";

import { fitContain, letterboxedFraction, pointToFraction } from "../../web/lib/fit.js";

test("fitContain centres the picture in whole pixels, aspect kept, inside the box", () => {
  const cases = [
    { args: [400, 800, 1080, 1920], want: { x: 0, y: 44, w: 400, h: 711 } }, // portrait phone, bars above and below
    { args: [800, 400, 1080, 1920], want: { x: 287, y: 0, w: 225, h: 400 } }, // bars left and right
    { args: [1920, 1080, 1920, 1080], want: { x: 0, y: 0, w: 1920, h: 1080 } }, // exact
    { args: [100, 100, 4000, 4000], want: { x: 0, y: 0, w: 100, h: 100 } }, // shrunk
    { args: [1000, 1000, 10, 5], want: { x: 0, y: 250, w: 1000, h: 500 } }, // grown
    { args: [300.7, 200.9, 3, 2], want: { x: 0, y: 0, w: 300, h: 200 } }, // fractional box: whole pixels inside it
    { args: [100, 100, 10000, 1], want: { x: 0, y: 49, w: 100, h: 1 } }, // never thinner than a pixel
  ];
  for (const { args, want } of cases) assert.deepEqual(fitContain(...args), want, args.join("×"));
});

test("fitContain: a zero, negative or missing size gives a zero box", () => {
  for (const args of [[0, 100, 10, 10], [100, 0, 10, 10], [100, 100, 0, 10], [100, 100, 10, 0], [0.5, 100, 10, 10],
    [-5, 100, 10, 10], [100, 100, NaN, 10], [100, 100, undefined, 10]]) {
    assert.deepEqual(fitContain(...args), { x: 0, y: 0, w: 0, h: 0 }, String(args));
  }
});

test("fitContain never exceeds the box, over many shapes", () => {
  for (let boxW = 1; boxW < 60; boxW += 7) {
    for (let boxH = 1; boxH < 60; boxH += 5) {
      for (const [picW, picH] of [[1, 1], [16, 9], [9, 16], [1080, 2400], [3, 1]]) {
        const { x, y, w, h } = fitContain(boxW, boxH, picW, picH);
        const where = `${boxW}×${boxH} for ${picW}×${picH}`;
        assert.ok(x >= 0 && y >= 0 && x + w <= boxW && y + h <= boxH, where);
        // One side fills the box; the other is the picture's aspect, rounded to a whole pixel.
        const off = Math.min(Math.abs(h - (picH * w) / picW), Math.abs(w - (picW * h) / picH));
        assert.ok(w === boxW || h === boxH, `fills one side: ${where}`);
        assert.ok(off <= 0.5 || Math.min(w, h) === 1, `aspect ${where}`);
      }
    }
  }
});

const RECT = { left: 10, top: 20, width: 200, height: 100 };

test("pointToFraction: fractions of the rect, held to its edges", () => {
  const cases = [
    { at: [10, 20], want: { x: 0, y: 0 } },
    { at: [110, 70], want: { x: 0.5, y: 0.5 } },
    { at: [210, 120], want: { x: 1, y: 1 } },
    { at: [-50, 500], want: { x: 0, y: 1 } },
    { at: [60, 45], want: { x: 0.25, y: 0.25 } },
  ];
  for (const { at, want } of cases) assert.deepEqual(pointToFraction(...at, RECT), want, String(at));
  assert.deepEqual(pointToFraction(5, 5, { left: 0, top: 0, width: 0, height: 0 }), { x: 0, y: 0 });
});

test("letterboxedFraction: the picture's fractions inside the bars, null on them", () => {
  // A 100×100 picture in the 200×100 rect sits from x 60 to 160.
  const cases = [
    { at: [60, 20], want: { x: 0, y: 0 } },
    { at: [110, 70], want: { x: 0.5, y: 0.5 } },
    { at: [160, 120], want: { x: 1, y: 1 } },
    { at: [135, 45], want: { x: 0.75, y: 0.25 } },
    { at: [59, 70], want: null }, // left bar
    { at: [161, 70], want: null }, // right bar
    { at: [110, 19], want: null }, // above the rect
  ];
  for (const { at, want } of cases) assert.deepEqual(letterboxedFraction(...at, RECT, 100, 100), want, String(at));
  // A wide picture in a tall rect: bars above and below.
  assert.deepEqual(letterboxedFraction(50, 50, { left: 0, top: 0, width: 100, height: 300 }, 200, 100), null);
  assert.deepEqual(letterboxedFraction(50, 150, { left: 0, top: 0, width: 100, height: 300 }, 200, 100), { x: 0.5, y: 0.5 });
  assert.equal(letterboxedFraction(110, 70, RECT, 0, 0), null, "no picture yet");
});
