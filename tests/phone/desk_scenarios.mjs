// The PC's desktop on the phone: the picture of the host's X display (desk_world.mjs) over WebRTC or the
// WebSocket, the finger as a touchpad and as direct touch reaching the X pointer and the test window, text
// typed into the window's field, one window watched alone, the PC's sound, and a view phone that watches
// without hands. The X display and the window are the judges: what they report is what the host did.
import assert from 'node:assert/strict';
import os from 'node:os';

import { waitUntil } from './children.mjs';
import { byTestId, frames, framesAbove, pair, screen, screenPoint } from './phone_steps.mjs';
import { inputTypes, sentCount, sentSince } from './page_probes.mjs';
import { deskScreen, testWindow } from './desk_world.mjs';

const near = (got, want, what, tolerance = 2) =>
  assert.ok(Math.abs(got - want) <= tolerance, `${what}: ${got}, should be ${want} ± ${tolerance}`);
const colourNear = (got, want, tolerance = 40) => got.every((c, i) => Math.abs(c - want[i]) <= tolerance);
const data = (locator, name) => locator.getAttribute(`data-${name}`);
// The fraction of the whole screen at a screen pixel.
const fractionOf = (x, y) => [x / deskScreen.width, y / deskScreen.height];

// From wherever the phone is (the wall, a device's view) to the desktop view with its first frames.
async function openDesktop(page) {
  const tile = byTestId(page, 'desktop');
  // In a device's view (its picture showing) the back button leads to the wall.
  if (await screen(page).isVisible()) await byTestId(page, 'back').tap();
  await tile.tap();
  await screen(page).waitFor({ state: 'visible' });
  await framesAbove(page, 0);
}

// Until the screen's data-<name> satisfies ok(value).
function screenData(page, name, ok, what, timeout = 15000) {
  return waitUntil(async () => ok(await data(screen(page), name)), { what, timeoutMs: timeout, everyMs: 50 });
}

// Fingers put down together at their `from` points, moved together in `steps` a frame apart, rested at their
// `to` points and lifted (page CSS pixels); no steps: a tap. The events carry time stamps of the past instead
// of being spaced out: a drag that ends at speed starts a fling in chromium, and the next tap anywhere would
// only stop that fling.
async function touch(page, fingers, steps = 8) {
  const cdp = await page.context().newCDPSession(page);
  const at = (t) => fingers.map(({ from, to }, i) => ({ x: from.x + (to.x - from.x) * t, y: from.y + (to.y - from.y) * t, id: i + 1 }));
  const start = Date.now() / 1000 - 1;
  const send = (type, touchPoints, seconds) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints, timestamp: start + seconds });
  await send('touchStart', at(0), 0);
  for (let i = 1; i <= steps; i++) await send('touchMove', at(i / steps), i * 0.016);
  if (steps) await send('touchMove', at(1), steps * 0.016 + 0.3);
  await send('touchEnd', [], steps * 0.016 + 0.32);
  await cdp.detach();
}

export function deskScenarios(test, session) {
  const { world } = session;
  const desk = () => world.desk;
  let deskPhone;
  // The control phone on the desktop view, opened once: the scenarios below go on from the state the one
  // before left (the view's finger mode, its pointer).
  const controlDesk = async () => {
    if (!deskPhone) {
      const page = await session.controlPhone();
      await openDesktop(page);
      deskPhone = page;
    }
    return deskPhone;
  };

  // Until the X pointer is at the screen pixel (x, y), give or take 2.
  const pointerAt = (x, y, what) =>
    waitUntil(async () => {
      const p = await desk().pointer();
      return Math.abs(p.x - x) <= 2 && Math.abs(p.y - y) <= 2 ? p : undefined;
    }, { what: `${what}: the X pointer at ${x},${y}`, timeoutMs: 10000 }).catch(async (e) => {
      throw new Error(`${e.message}; it is at ${JSON.stringify(await desk().pointer())}`);
    });

  // The test window's clicks after the first `from` report lines, once there are `count` of them.
  const windowClicks = (from, count, what) =>
    waitUntil(() => {
      const clicks = desk().clicksSince(from);
      return clicks.length >= count ? clicks : undefined;
    }, { what: `${what}: the test window's click`, timeoutMs: 10000 });

  test('the desktop tile opens the PC\'s screen: 1280×720, the test window\'s colour where it is, the root\'s beside it', async () => {
    const page = await controlDesk();
    await screenData(page, 'size', (s) => s === `${deskScreen.width}x${deskScreen.height}`, 'the screen at the display\'s size');
    await framesAbove(page, (await frames(page)) + 10);
    // Inside the window, clear of its text field and of the touchpad's pointer drawn at the middle; and the root.
    const inside = fractionOf(testWindow.x + 200, testWindow.y + 100);
    const outside = fractionOf(1000, 600);
    const [win, root] = await world.colours(screen(page), [inside, outside]);
    assert.ok(colourNear(win, testWindow.colour), `the window shows rgb(${win}), should be rgb(${testWindow.colour})`);
    assert.ok(colourNear(root, deskScreen.root), `the root shows rgb(${root}), should be rgb(${deskScreen.root})`);
    await session.shoot(page, 'desktop');
  });

  test('touchpad: a drag moves the PC\'s pointer from the middle by the drag\'s share of the picture, taps click there', async () => {
    const page = await controlDesk();
    assert.equal(await data(byTestId(page, 'desk-mode'), 'mode'), 'touchpad');
    const box = await screen(page).boundingBox();
    // To the screen point (400, 300), inside the window: the drag is that point's distance from the middle.
    const [fx, fy] = fractionOf(400, 300);
    const from = { x: Math.round(box.x + box.width * 0.7), y: Math.round(box.y + box.height * 0.7) };
    const to = { x: from.x + (fx - 0.5) * box.width, y: from.y + (fy - 0.5) * box.height };
    await touch(page, [{ from, to }]);
    await pointerAt(400, 300, 'after the drag');

    // A short tap anywhere on the picture clicks where the pointer is, not where the finger is.
    const lines = desk().windowLines().length;
    await page.touchscreen.tap(box.x + box.width * 0.9, box.y + box.height * 0.9);
    const [click] = await windowClicks(lines, 1, 'the touchpad tap');
    assert.equal(click.button, 1, `the tap pressed button ${click.button}`);
    near(click.x, 400 - testWindow.x, 'click x in the window');
    near(click.y, 300 - testWindow.y, 'click y in the window');
    near((await desk().pointer()).x, 400, 'the pointer after the tap');

    // Two fingers, there too: a tap is a right click; a drag downwards turns the wheel up (X's button 4), as the
    // content follows the fingers.
    const point = (fx, fy) => ({ x: box.x + box.width * fx, y: box.y + box.height * fy });
    for (const [what, dy, button] of [['a two-finger tap', 0, 3], ['a two-finger drag down', 0.3, 4]]) {
      const before = desk().windowLines().length;
      await touch(page, [0.3, 0.6].map((fx) => ({ from: point(fx, 0.3), to: point(fx, 0.3 + dy) })), dy ? 8 : 0);
      const clicks = await windowClicks(before, 1, what);
      for (const c of clicks) {
        assert.equal(c.button, button, `${what} pressed ${JSON.stringify(clicks)}`);
        near(c.x, 400 - testWindow.x, `${what}: x in the window`);
        near(c.y, 300 - testWindow.y, `${what}: y in the window`);
      }
    }
  });

  test('direct touch: a tap puts the PC\'s pointer at the same fraction of the screen and clicks the window there', async () => {
    const page = await controlDesk();
    await byTestId(page, 'desk-mode').tap();
    assert.equal(await data(byTestId(page, 'desk-mode'), 'mode'), 'direct');
    for (const [fx, fy] of [[0.25, 0.4], [0.5, 0.6]]) {
      const lines = desk().windowLines().length;
      const at = await screenPoint(page, fx, fy);
      await page.touchscreen.tap(at.x, at.y);
      const [x, y] = [fx * deskScreen.width, fy * deskScreen.height];
      await pointerAt(x, y, `tap at ${fx}, ${fy}`);
      const [click] = await windowClicks(lines, 1, `tap at ${fx}, ${fy}`);
      near(click.x, x - testWindow.x, `tap at ${fx}, ${fy}: click x in the window`);
      near(click.y, y - testWindow.y, `tap at ${fx}, ${fy}: click y in the window`);
    }
  });

  test('text from the text field, a sticky Shift and Backspace reach the window\'s focused field', async () => {
    const page = await controlDesk();
    // A direct tap on the window's field gives it the keyboard focus.
    const lines = desk().windowLines().length;
    const field = await screenPoint(page, ...fractionOf(testWindow.x + 300, testWindow.y + 365));
    await page.touchscreen.tap(field.x, field.y);
    await windowClicks(lines, 1, 'the tap on the field');

    const text = 'Hello 電腦 42';
    await byTestId(page, 'text-input').fill(text);
    await byTestId(page, 'text-send').tap();
    await waitUntil(() => desk().fieldText() === text, { what: `"${text}" in the window's field`, timeoutMs: 10000 })
      .catch((e) => { throw new Error(`${e.message}; it holds "${desk().fieldText()}"`); });

    // The key rows: Backspace takes the last character; Shift held for one letter typed gives its capital.
    await byTestId(page, 'keyboard').tap();
    await byTestId(page, 'pckey-back').tap();
    await byTestId(page, 'mod-shift').tap();
    assert.equal(await byTestId(page, 'mod-shift').getAttribute('aria-pressed'), 'true', 'Shift is not held');
    await byTestId(page, 'text-input').fill('q');
    await byTestId(page, 'text-send').tap();
    const want = 'Hello 電腦 4Q';
    await waitUntil(() => desk().fieldText() === want, { what: `"${want}" in the window's field`, timeoutMs: 10000 })
      .catch((e) => { throw new Error(`${e.message}; it holds "${desk().fieldText()}"`); });
    assert.equal(await byTestId(page, 'mod-shift').getAttribute('aria-pressed'), 'false', 'Shift is still held after its key');
    await byTestId(page, 'keyboard').tap();
  });

  test('the window list names the test window; watching it gives its own picture, and taps land in it', async () => {
    const page = await controlDesk();
    await byTestId(page, 'windows').tap();
    const item = byTestId(page, 'window').filter({ hasText: testWindow.title });
    await item.waitFor();
    assert.match(await item.innerText(), new RegExp(`${testWindow.width}×${testWindow.height}`));
    await item.tap();
    const size = `${testWindow.width}x${testWindow.height}`;
    await screenData(page, 'size', (s) => s === size, `the picture at the window's size ${size}`);
    await framesAbove(page, (await frames(page)) + 5);
    const [centre] = await world.colours(screen(page), [[0.3, 0.3]]);
    assert.ok(colourNear(centre, testWindow.colour), `the window's picture shows rgb(${centre})`);

    // Fractions are now of the window: a direct tap at (0.5, 0.25) is its pixel (320, 100).
    const lines = desk().windowLines().length;
    const at = await screenPoint(page, 0.5, 0.25);
    await page.touchscreen.tap(at.x, at.y);
    await pointerAt(testWindow.x + 320, testWindow.y + 100, 'a tap on the window\'s picture');
    const [click] = await windowClicks(lines, 1, 'a tap on the window\'s picture');
    near(click.x, 320, 'click x');
    near(click.y, 100, 'click y');

    await byTestId(page, 'windows').tap();
    await byTestId(page, 'window-all').tap();
    await screenData(page, 'size', (s) => s === `${deskScreen.width}x${deskScreen.height}`, 'the whole desktop again');
    await framesAbove(page, (await frames(page)) + 5);
  });

  test('sound: the PC\'s tone plays on the phone at a level, silence and muting bring the level to 0', async () => {
    const page = await controlDesk();
    const button = byTestId(page, 'audio-on');
    const level = () => data(button, 'level').then(Number);
    const levelIs = (ok, what) =>
      waitUntil(async () => ok(await level()), { what: `${what} (data-level)`, timeoutMs: 10000, everyMs: 100 })
        .catch(async (e) => { throw new Error(`${e.message}; it is ${await level()}`); });
    await button.tap();
    await waitUntil(async () => (await data(button, 'playing')) === 'true', { what: 'the sound playing', timeoutMs: 15000 });
    // The null sink's silence plays before any tone: the level is the sound's, not the stream's.
    await levelIs((v) => v < 0.01, 'silence before the tone');
    desk().playTone(440);
    try {
      // lavfi's sine is at an eighth of full scale.
      await levelIs((v) => v > 0.06, 'the tone');
      await button.tap();
      assert.equal(await data(button, 'muted'), 'true');
      await levelIs((v) => v === 0, 'muted');
      await button.tap();
      assert.equal(await data(button, 'muted'), 'false');
      await levelIs((v) => v > 0.06, 'the tone unmuted');
    } finally {
      await desk().stopTone();
    }
    await levelIs((v) => v < 0.01, 'silence after the tone');
  });

  test('WebRTC: the picture comes over the peer connection and the WebSocket stops carrying it', async () => {
    const page = await controlDesk();
    // libnice leaves loopback out: the host reaches chromium through an interface of the machine's. A machine
    // with loopback alone cannot connect, and there the picture must stay on the WebSocket.
    if (!Object.values(os.networkInterfaces()).flat().some((a) => !a.internal)) {
      const before = Number(await data(screen(page), 'messages'));
      await framesAbove(page, (await frames(page)) + 30);
      assert.ok(Number(await data(screen(page), 'messages')) > before + 20, 'no WebSocket video without WebRTC');
      assert.equal(await data(screen(page), 'rtc'), 'false');
      return;
    }
    await screenData(page, 'rtc', (v) => v === 'true', 'data-rtc "true"', 20000);
    await page.waitForFunction(() => Number(document.querySelector('[data-testid="screen"]').dataset.rtcFrames) >= 10,
                               null, { timeout: 15000, polling: 50 });
    const messages = Number(await data(screen(page), 'messages'));
    const rtcFrames = Number(await data(screen(page), 'rtc-frames'));
    await page.waitForFunction((n) => Number(document.querySelector('[data-testid="screen"]').dataset.rtcFrames) > n,
                               rtcFrames + 30, { timeout: 15000, polling: 50 });
    assert.equal(Number(await data(screen(page), 'messages')), messages, 'video messages still arrive on the WebSocket');
  });

  test('WebRTC that cannot connect leaves the picture on the WebSocket', async () => {
    const cases = [
      ['a browser without RTCPeerConnection', () => { delete window.RTCPeerConnection; }],
      // The offer's text is spoiled on its way out: the host cannot answer it.
      ['an offer the host cannot answer', () => {
        const send = WebSocket.prototype.send;
        WebSocket.prototype.send = function (d) {
          if (typeof d === 'string' && d.includes('"rtc-offer"')) d = JSON.stringify({ t: 'rtc-offer', sdp: 'v=0\r\nnot an offer\r\n' });
          return send.call(this, d);
        };
      }],
    ];
    for (const [name, script] of cases) {
      const page = await world.phone();
      try {
        await page.context().addInitScript(script);
        await pair(world, page, await world.shareCode('可以操作'));
        await openDesktop(page);
        const before = { frames: await frames(page), messages: Number(await data(screen(page), 'messages')) };
        await framesAbove(page, before.frames + 30);
        // A joiner is handed the pictures since the last key frame in one go, so frames and messages do not rise
        // in step: the WebSocket goes on carrying pictures.
        await page.waitForFunction((n) => Number(document.querySelector('[data-testid="screen"]').dataset.messages) >= n,
                                   before.messages + 30, { timeout: 15000, polling: 50 })
          .catch(() => assert.fail(`${name}: the WebSocket stopped carrying pictures`));
        assert.equal(await data(screen(page), 'rtc'), 'false', name);
        assert.equal(await data(screen(page), 'rtc-frames'), '0', `${name}: pictures came over WebRTC`);
      } finally {
        await page.context().close();
      }
    }
  });

  test('a view phone watches the desktop without hands: no input controls, its taps do not move the PC\'s pointer', async () => {
    const page = await session.viewPhone();
    // What it might send over the data channel too, once WebRTC connects.
    await page.evaluate(() => {
      window.__channelSent = [];
      const send = RTCDataChannel.prototype.send;
      RTCDataChannel.prototype.send = function (d) {
        window.__channelSent.push(String(d));
        return send.call(this, d);
      };
    });
    await openDesktop(page);
    await framesAbove(page, (await frames(page)) + 10);
    for (const id of ['desk-mode', 'text-input', 'text-send', 'keyboard', 'clip'])
      assert.equal(await byTestId(page, id).count(), 0, `a view phone shows ${id}`);
    assert.equal(await byTestId(page, 'audio-on').count(), 1, 'a view phone may listen');

    const pointer = await desk().pointer();
    const lines = desk().windowLines().length;
    const sendFrom = await sentCount(page);
    const at = await screenPoint(page, 0.3, 0.3);
    await page.touchscreen.tap(at.x, at.y);
    await touch(page, [{ from: at, to: await screenPoint(page, 0.6, 0.7) }]);
    await page.mouse.click(at.x, at.y);
    // Frames decoded after the taps: anything they made was sent before, and the host had time to act on it.
    await framesAbove(page, (await frames(page)) + 10);
    assert.deepEqual(await desk().pointer(), pointer, 'the view phone moved the PC\'s pointer');
    assert.deepEqual(desk().clicksSince(lines), [], 'the view phone clicked the window');
    const input = (await sentSince(page, sendFrom)).filter((m) => inputTypes.has(m.t) || ['md', 'mm', 'mu', 'wheel', 'combo'].includes(m.t));
    assert.deepEqual(input, [], 'the view phone sent input on the WebSocket');
    assert.deepEqual(await page.evaluate(() => window.__channelSent), [], 'the view phone sent input on the data channel');
  });
}
