import { test } from "node:test";
import assert from "node:assert/strict";

import { thumbPeriod } from "../../web/lib/thumbs.js";

test("one tile's period: 1.6 s up to four tiles, then all tiles together near 2.5 fetches a second", () => {
  const cases = [[0, 1600], [1, 1600], [4, 1600], [5, 2000], [8, 3200], [12, 4800], [40, 16000], [4.2, 2000]];
  for (const [tiles, want] of cases) assert.equal(thumbPeriod(tiles), want, `${tiles} tiles`);
  for (let tiles = 1; tiles <= 60; tiles++) {
    const perSecond = (tiles * 1000) / thumbPeriod(tiles);
    assert.ok(perSecond <= 2.5 + 1e-9, `${tiles} tiles: ${perSecond}/s`);
    if (tiles >= 4) assert.ok(perSecond > 2.4, `${tiles} tiles stay near 2.5/s`);
  }
  assert.equal(thumbPeriod(undefined), 1600);
});
