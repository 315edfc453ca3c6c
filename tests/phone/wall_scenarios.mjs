// Getting to a PC's wall: pairing with a share code from the PC's management page.
import assert from 'node:assert/strict';

import { waitUntil } from './children.mjs';
import { byTestId, imageColours, readAndCloseNotice, tile } from './phone_steps.mjs';

// The still screenshot the simulator serves: red rises from left to right, green from top to bottom, blue
// is 0x60.
function assertSimulatorStill([topLeft, topRight, bottomLeft], where) {
  const text = JSON.stringify({ topLeft, topRight, bottomLeft });
  assert.ok(topRight[0] - topLeft[0] > 120, `${where}: red does not rise to the right: ${text}`);
  assert.ok(bottomLeft[1] - topLeft[1] > 120, `${where}: green does not rise downwards: ${text}`);
  for (const c of [topLeft, topRight, bottomLeft]) assert.ok(Math.abs(c[2] - 0x60) < 40, `${where}: blue is not 0x60: ${text}`);
}

export function wallScenarios(test, session) {
  const { world } = session;

  test('pairing with a control code lands on the PC\'s wall with its devices and desktop', async () => {
    const page = await session.controlPhone();
    const { list } = await world.hostJson('/api/list');
    assert.ok([0, 1, 100].every((i) => list.some((d) => d.i === i)), `the host lists ${JSON.stringify(list)}`);
    await byTestId(page, 'device').first().waitFor();
    await waitUntil(async () => (await byTestId(page, 'device').count()) === list.length, {
      what: `${list.length} device tiles`,
    });
    for (const d of list) {
      assert.equal(await tile(page, d.i).getAttribute('data-on'), String(d.on), `device ${d.i}'s data-on`);
    }
    await byTestId(page, 'desktop').waitFor();

    // Every running device's thumbnail loads, and device 0's is the simulator's picture.
    for (const d of list.filter((d) => d.on)) {
      const img = tile(page, d.i).locator('img').first();
      await page.waitForFunction((el) => el.complete && el.naturalWidth > 0, await img.elementHandle(), { polling: 100 });
    }
    const thumb = tile(page, 0).locator('img').first();
    assertSimulatorStill(await imageColours(thumb, [[0.1, 0.1], [0.9, 0.1], [0.1, 0.9]]), "device 0's thumbnail");

    // The pairing's notice names the PC; it sits over the bottom of the screen until it is closed.
    assert.equal(await readAndCloseNotice(page), `已配對：${world.pcName}`);
    await session.shoot(page, 'wall');
  });
}
