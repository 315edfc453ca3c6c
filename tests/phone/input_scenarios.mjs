// A person's hands on the device view: touches land on the device at the point of the picture touched, the
// key bar and the text field reach it as key codes and text.
import assert from 'node:assert/strict';

import { byTestId, controlAfter, screenPoint } from './phone_steps.mjs';

const DOWN = 0;
const UP = 1;
const MOVE = 2;
const touches = (messages) => messages.filter((m) => m.name === 'inject_touch_event');

// A touch message at the picture point (fx, fy) of a W × H device, to the pixel.
function assertAt(m, fx, fy, device, what) {
  const text = `${what}: ${JSON.stringify(m)}`;
  assert.equal(m.width, device.width, text);
  assert.equal(m.height, device.height, text);
  assert.ok(Math.abs(m.x - fx * device.width) <= 1, `${text}: x should be ${fx * device.width}`);
  assert.ok(Math.abs(m.y - fy * device.height) <= 1, `${text}: y should be ${fy * device.height}`);
}

export function inputScenarios(test, session) {
  const { world } = session;

  test('a tap on the picture reaches the device as a touch down and up at the same fraction of its screen', async () => {
    const page = await session.watching();
    const device = await world.simDevice(0);
    const from = (await world.controlLog(0)).length;
    const at = await screenPoint(page, 0.25, 0.75);
    await page.touchscreen.tap(at.x, at.y);
    const sent = touches(await controlAfter(world, 0, from, (ms) => touches(ms).some((m) => m.action === UP), 'the tap\'s touch up'));
    const down = sent.find((m) => m.action === DOWN);
    const up = sent.find((m) => m.action === UP);
    assert.ok(down, `no touch down before the up: ${JSON.stringify(sent)}`);
    assertAt(down, 0.25, 0.75, device, 'touch down');
    assertAt(up, 0.25, 0.75, device, 'touch up');
    assert.equal(up.pointer_id, down.pointer_id);
  });

  test('two fingers spreading apart reach the device as two pointers that move and lift', async () => {
    const page = await session.watching();
    const device = await world.simDevice(0);
    const from = (await world.controlLog(0)).length;
    const [a0, b0, a1, b1] = await Promise.all([[0.4, 0.3], [0.6, 0.5], [0.2, 0.2], [0.8, 0.6]].map(([x, y]) => screenPoint(page, x, y)));
    const cdp = await page.context().newCDPSession(page);
    const point = (p, id) => ({ x: p.x, y: p.y, id });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point(a0, 1), point(b0, 2)] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [point(a1, 1), point(b1, 2)] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await cdp.detach();

    const sent = touches(await controlAfter(world, 0, from, (ms) => touches(ms).filter((m) => m.action === UP).length >= 2,
                                            'both fingers lifted'));
    const downs = sent.filter((m) => m.action === DOWN);
    assert.equal(downs.length, 2, JSON.stringify(sent));
    assert.notEqual(downs[0].pointer_id, downs[1].pointer_id, 'both fingers with one pointer id');
    const byPointer = (id) => sent.filter((m) => m.pointer_id === id);
    const [first, second] = [byPointer(downs[0].pointer_id), byPointer(downs[1].pointer_id)];
    // Finger 1 went down at x 0.4, finger 2 at 0.6: whichever pointer came down nearer 0.4 is finger 1.
    const [fa, fb] = Math.abs(first[0].x - 0.4 * device.width) <= Math.abs(second[0].x - 0.4 * device.width)
      ? [first, second] : [second, first];
    assertAt(fa[0], 0.4, 0.3, device, 'finger 1 down');
    assertAt(fb[0], 0.6, 0.5, device, 'finger 2 down');
    for (const [finger, fx, fy, name] of [[fa, 0.2, 0.2, 'finger 1'], [fb, 0.8, 0.6, 'finger 2']]) {
      const moves = finger.filter((m) => m.action === MOVE);
      assert.ok(moves.length > 0, `${name} never moved: ${JSON.stringify(finger)}`);
      assertAt(moves.at(-1), fx, fy, device, `${name}'s last move`);
      assert.equal(finger.at(-1).action, UP, `${name} ends lifted: ${JSON.stringify(finger)}`);
    }
  });

  test('the key bar sends home and back, the text field its text', async () => {
    const page = await session.watching();
    let from = (await world.controlLog(0)).length;
    await byTestId(page, 'key-home').tap();
    await byTestId(page, 'key-back').tap();
    const keys = (await controlAfter(world, 0, from, (ms) => ms.filter((m) => m.name === 'inject_keycode').length >= 4,
                                     'home and back, each down and up'))
      .filter((m) => m.name === 'inject_keycode')
      .map((m) => [m.keycode, m.action]);
    assert.deepEqual(keys, [[3, DOWN], [3, UP], [4, DOWN], [4, UP]]);

    // Through the text field; the device gets the text typed as text, or pasted whole from its clipboard.
    const text = 'Hello 手機 42';
    from = (await world.controlLog(0)).length;
    await byTestId(page, 'text-input').fill(text);
    await byTestId(page, 'text-send').tap();
    const carried = (ms) =>
      ms.some((m) => m.name === 'set_clipboard' && m.paste && m.text === text) ||
      ms.filter((m) => m.name === 'inject_text').map((m) => m.text).join('') === text;
    await controlAfter(world, 0, from, carried, `the text "${text}" on the device`).catch(async (e) => {
      throw new Error(`${e.message}; the device got ${JSON.stringify((await world.controlLog(0)).slice(from))}`);
    });
  });
}
