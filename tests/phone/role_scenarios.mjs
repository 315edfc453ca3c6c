// Who may do what: a phone paired with a "只能看" code watches without hands; an account holder binds the PC
// once and then finds it on any phone they sign in on.
import assert from 'node:assert/strict';

import { byTestId, controlAfter, frames, framesAbove, screenPoint, tile, watch } from './phone_steps.mjs';
import { inputTypes, sentCount, sentSince } from './page_probes.mjs';

export function roleScenarios(test, session) {
  const { world } = session;

  test('a phone paired with a view code watches without a key bar, and its taps reach nothing', async () => {
    const page = await session.viewPhone();
    await watch(page, 0);
    assert.equal(await page.locator('[data-testid^="key-"]').count(), 0, 'a view phone shows keys');

    const logFrom = (await world.controlLog(0)).length;
    const sendFrom = await sentCount(page);
    const at = await screenPoint(page, 0.5, 0.5);
    await page.touchscreen.tap(at.x, at.y);
    await page.mouse.click(at.x, at.y);
    // Frames decoded after the taps: anything they made was sent before, and the host had time to pass it on.
    await framesAbove(page, (await frames(page)) + 10);
    const input = (await sentSince(page, sendFrom)).filter((m) => inputTypes.has(m.t));
    assert.deepEqual(input, [], 'the view phone sent input');
    const reached = (await world.controlLog(0)).slice(logFrom).filter((m) => m.name === 'inject_touch_event');
    assert.deepEqual(reached, [], 'a view phone\'s tap reached the device');

    // The control phone beside it still has its hands: its tap arrives while the view phone watches.
    const control = await session.watching();
    const from = (await world.controlLog(0)).length;
    const point = await screenPoint(control, 0.5, 0.5);
    await control.touchscreen.tap(point.x, point.y);
    await controlAfter(world, 0, from, (ms) => ms.some((m) => m.name === 'inject_touch_event'), 'the control phone\'s tap');
  });

  test('an owner binds the PC to an account; a fresh phone signed in finds it and opens its wall', async () => {
    await session.boundAccount();
    const page = await session.accountPhone();
    const pc = page.locator(`[data-testid="pc"][data-host-id="${world.hostId}"]`);
    await pc.waitFor();
    await pc.tap();
    await tile(page, 0).waitFor();
    await byTestId(page, 'desktop').waitFor();
    assert.equal(await tile(page, 0).getAttribute('data-on'), 'true');
  });
}
