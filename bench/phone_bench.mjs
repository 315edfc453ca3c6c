// The phone client's speed through the relay on loopback, in headless chromium with the phone's viewport,
// on the phone suite's World (tests/phone/world.mjs) with 20 running LDPlayer instances:
//   - the wall of 20 tiles for a minute: the "screencap" commands the devices saw against what the host's
//     1.5 s picture cache allows;
//   - tap on a tile to the first decoded frame, cold (no session yet: its start included) and warm (the
//     session still running: opened, left, opened again at once, well within the host's 45 s idle end);
//   - frames decoded against video messages received while watching;
//   - a pointer event to its control message leaving the page (WebSocket.send), per kind, from the input's
//     own time stamp and from the moment the event reached the page;
//   - the JS heap after a collection, sampled while watching.
// Run by hand after building host, relay and devicesim (see README's Performance section):
//   node bench/phone_bench.mjs [--opens 5] [--frames-seconds 60] [--wall-seconds 60] [--heap-minutes 10]
//                              [--parts wall,opens,frames,pointer,heap]
import { execFileSync } from 'node:child_process';
import { parseArgs } from 'node:util';

import { World } from '../tests/phone/world.mjs';
import { byTestId, framesAbove, pair, screen, tile } from '../tests/phone/phone_steps.mjs';

const { values: opt } = parseArgs({
  options: {
    opens: { type: 'string', default: '5' },
    'frames-seconds': { type: 'string', default: '60' },
    'wall-seconds': { type: 'string', default: '60' },
    'heap-minutes': { type: 'string', default: '10' },
    parts: { type: 'string', default: 'wall,opens,frames,pointer,heap' },
  },
});
const parts = new Set(opt.parts.split(','));
const tiles = 20;
const cacheMs = 1500;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const uptime = () => execFileSync('uptime', { encoding: 'utf8' }).trim();
const ms = (v) => `${v.toFixed(1)} ms`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(p * xs.length))];

const scenario = {
  ldplayer: Array.from({ length: tiles }, (_, i) => ({ index: i, name: `雷電模擬器-${i}`, running: true })),
};

// Every device's "screencap" runs so far, by serial.
async function screencaps(world) {
  const counts = new Map();
  for (const d of await world.simJson('/devices')) counts.set(d.serial, d.shell.filter((c) => c.startsWith('screencap')).length);
  return counts;
}

async function wallMinute(world, page, seconds) {
  await tile(page, tiles - 1).waitFor({ state: 'attached' });
  const before = await screencaps(world);
  await sleep(seconds * 1000);
  const after = await screencaps(world);
  const per = [...after].map(([serial, n]) => n - (before.get(serial) ?? 0));
  const allowedPerKey = Math.floor((seconds * 1000) / cacheMs) + 1;
  return { total: per.reduce((a, b) => a + b, 0), maxPerDevice: Math.max(...per), devicesShot: per.filter((n) => n > 0).length,
           allowedPerKey, allowedTotal: allowedPerKey * tiles };
}

// Tap on a tile to the first frame the new screen decoded, both stamped in the page.
async function timeOpen(page, index) {
  await page.evaluate(() => {
    const old = document.querySelector('[data-testid="screen"]');
    window.__open = { frameAt: null, from: window.__probe.pointers.length };
    window.__openWatch?.disconnect();
    window.__openWatch = new MutationObserver(() => {
      const s = document.querySelector('[data-testid="screen"]');
      if (s && s !== old && Number(s.dataset.frames) >= 1 && window.__open.frameAt === null) window.__open.frameAt = performance.now();
    });
    window.__openWatch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-frames'] });
  });
  await tile(page, index).tap();
  await page.waitForFunction(() => window.__open.frameAt !== null, null, { timeout: 60000, polling: 20 });
  return page.evaluate(() => {
    const down = window.__probe.pointers.slice(window.__open.from).find((p) => p.type === 'pointerdown');
    return window.__open.frameAt - down.at;
  });
}

async function leave(page) {
  await byTestId(page, 'back').tap();
  await tile(page, 0).waitFor();
}

async function opens(page, count) {
  const cold = [];
  const warm = [];
  for (let i = 1; i <= count; i++) {
    cold.push(await timeOpen(page, i));
    await leave(page);
    warm.push(await timeOpen(page, i));
    await leave(page);
  }
  return { cold, warm };
}

async function framesAgainstMessages(page, seconds) {
  const read = () => page.evaluate(() => {
    const s = document.querySelector('[data-testid="screen"]');
    return { frames: Number(s.dataset.frames), messages: s.dataset.messages === undefined ? null : Number(s.dataset.messages),
             probed: window.__probe.received.binary, configs: window.__probe.received.config };
  });
  const a = await read();
  await sleep(seconds * 1000);
  const b = await read();
  return { frames: b.frames - a.frames, messages: b.messages === null ? null : b.messages - a.messages, probed: b.probed - a.probed,
           configs: b.configs - a.configs };
}

// Strokes of one finger over the picture; then each pointer event against the first message of its kind
// ("d", "m", "u") the page sent at or after it.
async function pointerToSend(page, strokes = 20, moves = 10) {
  const from = await page.evaluate(() => ({ p: window.__probe.pointers.length, s: window.__probe.sent.length }));
  const cdp = await page.context().newCDPSession(page);
  const box = await screen(page).boundingBox();
  for (let k = 0; k < strokes; k++) {
    const at = (f) => ({ x: box.x + (0.2 + 0.6 * f) * box.width, y: box.y + (0.3 + 0.02 * k) * box.height, id: 1 });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(0)] });
    for (let m = 1; m <= moves; m++) {
      await sleep(8);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at(m / moves)] });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await sleep(50);
  }
  await cdp.detach();
  await sleep(200);
  const { pointers, sent } = await page.evaluate((f) => ({
    pointers: window.__probe.pointers.slice(f.p),
    sent: window.__probe.sent.slice(f.s).filter((m) => m.text).map((m) => ({ at: m.at, t: JSON.parse(m.text).t })),
  }), from);
  const kinds = { pointerdown: 'd', pointermove: 'm', pointerup: 'u' };
  const out = { d: [], m: [], u: [], unsent: 0 };
  for (const p of pointers) {
    const next = sent.find((m) => m.t === kinds[p.type] && m.at >= p.seen);
    if (next) out[kinds[p.type]].push({ total: next.at - p.at, page: next.at - p.seen });
    else out.unsent++;
  }
  return out;
}

async function heapWhileWatching(page, minutes) {
  // The probe's own logs would grow with every acknowledgement sent.
  await page.evaluate(() => {
    window.__probe.keep = false;
    window.__probe.sent.length = 0;
    window.__probe.pointers.length = 0;
  });
  const cdp = await page.context().newCDPSession(page);
  const sample = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize / 1048576;
  };
  await sleep(30000);
  const samples = [await sample()];
  const end = Date.now() + minutes * 60000;
  while (Date.now() < end) {
    await sleep(Math.min(15000, Math.max(0, end - Date.now())));
    samples.push(await sample());
  }
  const framesNow = Number(await screen(page).getAttribute('data-frames'));
  await cdp.detach();
  return { samples, framesNow };
}

// Each part gives table rows; they run in this order on one phone (frames, pointer and heap on device 0).
const measures = {
  async wall(world, page) {
    const w = await wallMinute(world, page, Number(opt['wall-seconds']));
    return [[`wall of ${tiles} tiles, ${opt['wall-seconds']} s: screencap runs`,
             `${w.total} (${w.devicesShot} devices, at most ${w.maxPerDevice} on one)`,
             `≤ ${w.allowedPerKey} per cache key (${w.allowedTotal} for ${tiles} devices)`]];
  },
  async opens(world, page) {
    const o = await opens(page, Number(opt.opens));
    return [['tap to first frame, cold (session start)', `median ${ms(median(o.cold))}, max ${ms(Math.max(...o.cold))}`, '—'],
            ['tap to first frame, warm (session running)', `median ${ms(median(o.warm))}, max ${ms(Math.max(...o.warm))}`, '≤ 300 ms']];
  },
  async frames(world, page) {
    await watchDevice0(page);
    const f = await framesAgainstMessages(page, Number(opt['frames-seconds']));
    const counted = f.messages ?? f.probed;
    const whose = f.messages === null ? ' (counted by the bench: the page has no data-messages)'
                                      : ` (page's count; the bench counted ${f.probed}, ${f.configs} of them configurations)`;
    return [[`frames decoded / video messages, ${opt['frames-seconds']} s`,
             `${f.frames} / ${counted} = ${((100 * f.frames) / counted).toFixed(1)} %${whose}`, '≥ 98 %']];
  },
  async pointer(world, page) {
    await watchDevice0(page);
    const p = await pointerToSend(page);
    const rows = [];
    // From the input's own time stamp, and from the event reaching the page's handlers (the client's part).
    for (const [kind, name] of [['d', 'down'], ['m', 'move'], ['u', 'up']])
      for (const part of ['page', 'total']) {
        const xs = p[kind].map((x) => x[part]);
        rows.push([`pointer ${name} to its message sent, from the ${part === 'page' ? 'handler' : 'input'} (${xs.length})`,
                   `p50 ${ms(median(xs))}, p95 ${ms(pct(xs, 0.95))}, max ${ms(Math.max(...xs))}`, '≤ 16.7 ms']);
      }
    if (p.unsent) rows.push(['pointer events with no message after them', String(p.unsent), '0']);
    return rows;
  },
  async heap(world, page) {
    await watchDevice0(page);
    const { samples } = await heapWhileWatching(page, Number(opt['heap-minutes']));
    const first = samples[0];
    const spread = Math.max(...samples.map((v) => Math.abs(v - first) / first)) * 100;
    const mb = (v) => v.toFixed(2);
    notes.push(`heap samples (MB, 15 s apart): ${samples.map(mb).join(' ')}`);
    return [[`JS heap after GC over ${opt['heap-minutes']} min of watching (${samples.length} samples)`,
             `first ${mb(first)} MB, min ${mb(Math.min(...samples))}, max ${mb(Math.max(...samples))}, last ${mb(samples.at(-1))}; ` +
               `widest ${spread.toFixed(1)} % from the first`, 'within ±10 %']];
  },
};

async function watchDevice0(page) {
  if (await screen(page).isVisible()) return;
  await tile(page, 0).tap();
  await framesAbove(page, 30);
}

const loadBefore = uptime();
const world = await new World({ scenario }).start();
const rows = [];
const notes = [];
try {
  const page = await world.phone();
  await pair(world, page, await world.shareCode('可以操作'));
  await tile(page, 0).waitFor();
  for (const [name, measure] of Object.entries(measures)) if (parts.has(name)) rows.push(...(await measure(world, page)));
} finally {
  await world.stop();
}

const head = ['measure', 'result', 'goal'];
const width = [0, 1, 2].map((c) => Math.max(...[head, ...rows].map((r) => r[c].length)));
for (const r of [head, ...rows]) console.log(r.map((cell, c) => cell.padEnd(width[c])).join(' | '));
for (const note of notes) console.log(note);
console.log(`load before: ${loadBefore}`);
console.log(`load after:  ${uptime()}`);
