// Watching a device: the picture decoded and drawn as the simulator encodes it, and the view carrying on
// by itself after the relay went away and came back.
import assert from 'node:assert/strict';

import { byTestId, frames, framesAbove, screen } from './phone_steps.mjs';

// The simulator's video is ffmpeg's testsrc2: six upright bars across the picture, left to right red,
// green, yellow, blue, magenta, cyan; their lower ends stay clear of the moving parts.
const bars = [
  ['red', [1, 0, 0]], ['green', [0, 1, 0]], ['yellow', [1, 1, 0]],
  ['blue', [0, 0, 1]], ['magenta', [1, 0, 1]], ['cyan', [0, 1, 1]],
];
const barRow = 0.95;

function assertBars(colours) {
  bars.forEach(([name, want], i) => {
    const got = colours[i];
    const fits = want.every((on, c) => (on ? got[c] > 160 : got[c] < 96));
    assert.ok(fits, `bar ${i + 1} should be ${name}, the screen shows rgb(${got}) there; all: ${JSON.stringify(colours)}`);
  });
}

export function watchScenarios(test, session) {
  const { world } = session;

  test('a tapped tile opens the device\'s picture: frames decoded at its size, the simulator\'s colours in place', async () => {
    const page = await session.watching();
    const device = await world.simDevice(0);
    const size = `${device.width}x${device.height}`;
    await page.waitForFunction((s) => document.querySelector('[data-testid="screen"]')?.dataset.size === s, size, { timeout: 10000 });
    const before = await frames(page);
    await framesAbove(page, before + 10);

    // Its box is the picture: the same shape, inside the phone's screen.
    const box = await screen(page).boundingBox();
    assert.ok(Math.abs(box.width / box.height - device.width / device.height) < 0.01, `screen box ${JSON.stringify(box)} for ${size}`);
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 390.5 && box.y + box.height <= 844.5, `screen box ${JSON.stringify(box)}`);

    assertBars(await world.colours(screen(page), bars.map((_, i) => [(i + 0.5) / 6, barRow])));
    await session.shoot(page, 'device');
  });
}

export function reconnectScenarios(test, session) {
  const { world } = session;

  test('after the relay drops and comes back on the same port, both watching phones show frames again untouched', async () => {
    const phones = [await session.watching(), await session.viewPhone()];
    for (const page of phones) {
      await screen(page).waitFor();
      await framesAbove(page, (await frames(page)) + 5);
    }

    await world.restartRelay({ signal: 'SIGKILL' });
    await world.waitOnline(30000);
    for (const page of phones) {
      await framesAbove(page, (await frames(page)) + 10, 60000);
      assert.deepEqual(await byTestId(page, 'error').filter({ visible: true }).allInnerTexts(), [], 'an error is still shown');
    }
  });
}
