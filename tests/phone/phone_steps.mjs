// What a person does on the phone client, by the client's automation contract (web/README.md).
import { waitUntil } from './children.mjs';

export const byTestId = (page, id) => page.locator(`[data-testid="${id}"]`);
export const tile = (page, index) => page.locator(`[data-testid="device"][data-index="${index}"]`);
export const screen = (page) => byTestId(page, 'screen');

// Opens the relay's start page and pairs with a six-digit code; the fields are there without a tap.
export async function pair(world, page, code) {
  await page.goto(world.relayUrl('/'));
  await byTestId(page, 'pair-code').waitFor({ state: 'visible', timeout: 5000 });
  await byTestId(page, 'pair-submit').waitFor({ state: 'visible', timeout: 1000 });
  await byTestId(page, 'pair-code').fill(code);
  await byTestId(page, 'pair-submit').tap();
}

export async function signIn(page, account, password) {
  await byTestId(page, 'signin-account').fill(account);
  await byTestId(page, 'signin-password').fill(password);
  await byTestId(page, 'signin-submit').tap();
}

export async function frames(page) {
  return Number(await screen(page).getAttribute('data-frames'));
}

// Until the screen has decoded more than `above` frames.
export function framesAbove(page, above, timeout = 20000) {
  return page.waitForFunction(
    (n) => Number(document.querySelector('[data-testid="screen"]')?.dataset.frames) > n,
    above,
    { timeout, polling: 50 },
  );
}

// Taps a device's tile on the wall and waits for its first decoded frames.
export async function watch(page, index) {
  await tile(page, index).tap();
  await screen(page).waitFor({ state: 'visible' });
  await framesAbove(page, 0);
}

// The simulator's control messages after the first `from`, once `done(messages)` holds.
export function controlAfter(world, index, from, done, what) {
  return waitUntil(
    async () => {
      const fresh = (await world.controlLog(index)).slice(from);
      return done(fresh) ? fresh : undefined;
    },
    { what, timeoutMs: 10000, children: world.children() },
  );
}

// The picture point a fraction of the screen's box is, in the page's CSS pixels.
export async function screenPoint(page, fx, fy) {
  const box = await screen(page).boundingBox();
  return { x: box.x + fx * box.width, y: box.y + fy * box.height };
}

// Highest data-value any progress element has had since this was called, read by maxProgress().
export function trackProgress(page) {
  return page.evaluate(() => {
    window.__maxProgress = 0;
    const look = () => {
      for (const el of document.querySelectorAll('[data-testid="progress"]'))
        window.__maxProgress = Math.max(window.__maxProgress, Number(el.dataset.value) || 0);
    };
    new MutationObserver(look).observe(document.documentElement, {
      subtree: true, childList: true, attributes: true, attributeFilter: ['data-value'],
    });
    look();
  });
}

export const maxProgress = (page) => page.evaluate(() => window.__maxProgress);

// The colours [r, g, b] of an <img>'s own picture (not as its box cuts it) at fractions of its size.
export function imageColours(img, fractions) {
  return img.evaluate((el, fractions) => {
    const c = document.createElement('canvas');
    c.width = el.naturalWidth;
    c.height = el.naturalHeight;
    const g = c.getContext('2d', { willReadFrequently: true });
    g.drawImage(el, 0, 0);
    return fractions.map(([fx, fy]) =>
      Array.from(g.getImageData(Math.floor(fx * (c.width - 1)), Math.floor(fy * (c.height - 1)), 1, 1).data.slice(0, 3)));
  }, fractions);
}

// The notice shown now: its text, after which the person closes it with its ×.
export async function readAndCloseNotice(page) {
  const notice = byTestId(page, 'notice');
  await notice.waitFor();
  const text = (await notice.innerText()).trim();
  await page.locator('.msg', { has: notice }).getByRole('button', { name: '關閉' }).tap();
  await notice.waitFor({ state: 'detached' });
  return text;
}
