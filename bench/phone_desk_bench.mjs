// The phone's desktop view and the PC's sound through the relay on loopback, in headless chromium with the
// phone's viewport, on the phone suite's World with its desktop (tests/phone/desk_world.mjs: Xvfb 1280 × 720,
// a pulseaudio null sink, the test window):
//   - tap on the desktop tile to the first decoded frame, cold (no capture running: its start included) and
//     warm (another phone keeps the capture running);
//   - the sound's delay: a tone's stream unmuted in the sound server, to the first loud samples out of the
//     page's AudioWorklet (an AnalyserNode on its output, read every few ms);
//   - 60 fps: an animated window on the desktop, frames decoded against video messages on the WebSocket (a
//     phone without RTCPeerConnection), and WebRTC's own counts (getStats) on a phone with it.
// Run by hand after building host, relay and devicesim (see README's Performance section):
//   node bench/phone_desk_bench.mjs [--cold 3] [--warm 5] [--sound 10] [--fps-seconds 20]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { parseArgs } from 'node:util';

import { World } from '../tests/phone/world.mjs';
import { waitUntil } from '../tests/phone/children.mjs';
import { byTestId, pair, screen } from '../tests/phone/phone_steps.mjs';

const { values: opt } = parseArgs({
  options: {
    cold: { type: 'string', default: '3' },
    warm: { type: 'string', default: '5' },
    sound: { type: 'string', default: '10' },
    'fps-seconds': { type: 'string', default: '20' },
  },
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const uptime = () => execFileSync('uptime', { encoding: 'utf8' }).trim();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const span = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;
const msList = (xs) => `median ${median(xs).toFixed(0)} ms (${span(xs)}, n=${xs.length})`;

// Put in every bench phone before the client's scripts: the video messages received by kind, the peer
// connections made, and a tap on the jitter buffer's output that stamps the first loud samples once armed.
const benchProbe = () => {
  // pts: each picture's presentation time, the host's clock when it read the picture from the capture.
  const video = { config: 0, pictures: 0, pts: [] };
  window.__bench = { video, peers: [] };
  const Socket = window.WebSocket;
  window.WebSocket = class extends Socket {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => {
        if (!(e.data instanceof ArrayBuffer) || e.data.byteLength < 13) return;
        const head = new DataView(e.data, 0, 5);
        if (head.getUint8(0) & 1) {
          video.config++;
        } else {
          video.pictures++;
          if (video.pts.length < 100000) video.pts.push(head.getUint32(1));
        }
      });
    }
  };
  if (window.RTCPeerConnection) {
    const Peer = window.RTCPeerConnection;
    window.RTCPeerConnection = class extends Peer {
      constructor(...args) {
        super(...args);
        window.__bench.peers.push(this);
      }
    };
  }
  if (window.AudioWorkletNode) {
    const Node = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Node {
      constructor(ctx, name, options) {
        super(ctx, name, options);
        if (name !== 'jitter-buffer') return;
        const analyser = ctx.createAnalyser();
        analyser.fftSize = 256;
        this.connect(analyser);
        const samples = new Float32Array(analyser.fftSize);
        const tap = window.__bench.sound = { armed: false, loudAt: null, quietSince: performance.now(), ctx };
        setInterval(() => {
          analyser.getFloatTimeDomainData(samples);
          let peak = 0;
          for (const v of samples) peak = Math.max(peak, Math.abs(v));
          const now = performance.timeOrigin + performance.now();
          if (peak < 0.005) tap.quietSince ??= now;
          else tap.quietSince = null;
          if (tap.armed && peak > 0.03 && tap.loudAt === null) tap.loudAt = now;
        }, 2);
      }
    };
  }
};

async function benchPhone(world, label, { noRtc = false } = {}) {
  const page = await world.phone();
  await page.context().addInitScript(benchProbe);
  if (noRtc) await page.context().addInitScript(() => { delete window.RTCPeerConnection; });
  await pair(world, page, await world.shareCode(label));
  await byTestId(page, 'desktop').waitFor();
  return page;
}

// Tap on the desktop tile to the first frame the new screen decoded, both stamped in the page.
async function timeOpen(page) {
  await page.evaluate(() => {
    window.__open = { frameAt: null, from: window.__probe.pointers.length };
    window.__openWatch?.disconnect();
    window.__openWatch = new MutationObserver(() => {
      const s = document.querySelector('[data-testid="screen"]');
      if (s && Number(s.dataset.frames) >= 1 && window.__open.frameAt === null) window.__open.frameAt = performance.now();
    });
    window.__openWatch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-frames'] });
  });
  await byTestId(page, 'desktop').tap();
  await page.waitForFunction(() => window.__open.frameAt !== null, null, { timeout: 60000, polling: 20 });
  return page.evaluate(() => {
    const down = window.__probe.pointers.slice(window.__open.from).find((p) => p.type === 'pointerdown');
    return window.__open.frameAt - down.at;
  });
}

async function leave(page) {
  await byTestId(page, 'back').tap();
  await byTestId(page, 'desktop').waitFor();
}

const hostLog = (world) => fs.readFileSync(world.host.logFile, 'utf8');
const count = (text, words) => text.split(words).length - 1;

// Until every capture the host started has ended (its idle end after the last viewer left).
function noCapture(world) {
  return waitUntil(() => {
    const log = hostLog(world);
    return count(log, '畫面分享開始') === count(log, '抓畫面程式結束');
  }, { what: 'the host\'s capture ended', timeoutMs: 60000, everyMs: 200, children: world.children() });
}

async function openTimes(world, page, keeper) {
  // The first cold open in a World also picks the encoder (its probe and colour test).
  const cold = [];
  for (let i = 0; i < Number(opt.cold); i++) {
    await noCapture(world);
    cold.push(await timeOpen(page));
    await leave(page);
  }
  await byTestId(keeper, 'desktop').tap();
  await keeper.waitForFunction(() => Number(document.querySelector('[data-testid="screen"]')?.dataset.frames) > 0, null, { timeout: 30000 });
  // A late viewer starts at the capture's next key frame (one a second): each open comes at another moment of
  // that second, else the opens would fall into step with the key frames.
  const warm = [];
  for (let i = 0; i < Number(opt.warm); i++) {
    await sleep(Math.random() * 1000);
    warm.push(await timeOpen(page));
    await leave(page);
  }
  return { cold, warm };
}

// The index of the tone player's stream in the sound server.
async function toneStream(world) {
  return waitUntil(async () => {
    const list = await world.desk.pactl(['list', 'short', 'sink-inputs']);
    return /^(\d+)\s/m.exec(list.out)?.[1];
  }, { what: 'the tone\'s stream in the sound server', timeoutMs: 10000 });
}

async function soundDelays(world, page) {
  await byTestId(page, 'desktop').tap();
  await screen(page).waitFor();
  await byTestId(page, 'audio-on').tap();
  await page.waitForFunction(() => document.querySelector('[data-testid="audio-on"]').dataset.playing === 'true', null, { timeout: 20000 });
  world.desk.playTone(440);
  const stream = await toneStream(world);
  const mute = async (on) => {
    const r = await world.desk.pactl(['set-sink-input-mute', stream, on ? '1' : '0']);
    if (r.code !== 0) throw new Error(`pactl set-sink-input-mute: ${r.out}`);
  };
  // The player's first samples wait for the server's prebuffer to fill: heard once before the rounds start.
  await page.evaluate(() => Object.assign(window.__bench.sound, { armed: true, loudAt: null }));
  await page.waitForFunction(() => window.__bench.sound.loudAt !== null, null, { timeout: 15000, polling: 10 });
  const rounds = [];
  for (let i = 0; i < Number(opt.sound); i++) {
    await mute(true);
    // Quiet for 300 ms at the page's output, so that nothing loud of before is still on its way.
    await page.waitForFunction(() => {
      const t = window.__bench.sound;
      return t.quietSince !== null && performance.timeOrigin + performance.now() - t.quietSince > 300;
    }, null, { timeout: 10000, polling: 20 });
    await page.evaluate(() => Object.assign(window.__bench.sound, { armed: true, loudAt: null }));
    const before = performance.timeOrigin + performance.now();
    await mute(false);
    const after = performance.timeOrigin + performance.now();
    await page.waitForFunction(() => window.__bench.sound.loudAt !== null, null, { timeout: 10000, polling: 10 });
    const loudAt = await page.evaluate(() => window.__bench.sound.loudAt);
    rounds.push({ from: loudAt - after, to: loudAt - before, pactl: after - before });
  }
  const latency = await page.evaluate(() => ({ base: window.__bench.sound.ctx.baseLatency, output: window.__bench.sound.ctx.outputLatency }));
  await world.desk.stopTone();
  await leave(page);
  return { rounds, latency };
}

async function pictureCounts(page) {
  return page.evaluate(async () => {
    const s = document.querySelector('[data-testid="screen"]');
    const { config, pictures, pts } = window.__bench.video;
    const out = { frames: Number(s.dataset.frames), messages: Number(s.dataset.messages), rtcFrames: Number(s.dataset.rtcFrames) || 0,
                  config, pictures, ptsCount: pts.length, kf: window.__probe.sent.filter((m) => m.text && m.text.includes('"kf"')).length };
    const peer = window.__bench.peers.at(-1);
    if (peer && peer.connectionState === 'connected') {
      for (const r of (await peer.getStats()).values()) {
        if (r.type === 'inbound-rtp' && r.kind === 'video') {
          Object.assign(out, { received: r.framesReceived, decoded: r.framesDecoded, dropped: r.framesDropped ?? 0,
                               lost: r.packetsLost, fps: r.framesPerSecond });
        }
      }
    }
    return out;
  });
}

async function sixtyFps(page, rtc) {
  await byTestId(page, 'desktop').tap();
  await screen(page).waitFor();
  if (rtc) await page.waitForFunction(() => document.querySelector('[data-testid="screen"]').dataset.rtc === 'true', null, { timeout: 20000 });
  await page.waitForFunction(() => Number(document.querySelector('[data-testid="screen"]').dataset.frames) > 60, null, { timeout: 30000 });
  const a = await pictureCounts(page);
  const t0 = Date.now();
  await sleep(Number(opt['fps-seconds']) * 1000);
  const b = await pictureCounts(page);
  const seconds = (Date.now() - t0) / 1000;
  await leave(page);
  const d = Object.fromEntries(Object.keys(b).map((k) => [k, (b[k] ?? 0) - (a[k] ?? 0)]));
  // The gaps between the pictures as the host read them: even ones of 1/60 s mean every captured picture came.
  const pts = await page.evaluate(([from, to]) => window.__bench.video.pts.slice(from, to), [a.ptsCount, b.ptsCount]);
  const gaps = pts.slice(1).map((t, i) => t - pts[i]);
  return { seconds, d, gaps };
}

function gapText(gaps) {
  if (!gaps.length) return 'no pictures on the WebSocket';
  return `gaps between pictures at the host median ${median(gaps)} ms, p99 ${[...gaps].sort((x, y) => x - y)[Math.floor(gaps.length * 0.99)]} ms, ` +
         `longest ${Math.max(...gaps)} ms`;
}

const world = new World({ desktop: true });
await world.start();
try {
  console.log(`before: ${uptime()}`);
  const control = await benchPhone(world, '可以操作');
  const keeper = await benchPhone(world, '只能看');
  const opens = await openTimes(world, control, keeper);
  await leave(keeper);
  console.log(`tap on the desktop tile to its first decoded frame: cold ${msList(opens.cold)} [${opens.cold.map((v) => v.toFixed(0))}]; ` +
              `warm ${msList(opens.warm)}`);

  const sound = await soundDelays(world, control);
  const from = sound.rounds.map((r) => r.from), to = sound.rounds.map((r) => r.to);
  console.log(`sound rounds (ms after pactl returned): ${from.map((v) => v.toFixed(0))}`);
  console.log(`sound, stream unmuted to the worklet's output: ${msList(from)} after pactl returned, ${msList(to)} after it was started ` +
              `(pactl ${median(sound.rounds.map((r) => r.pactl)).toFixed(0)} ms); the context's own output latency, not included: ` +
              `base ${(sound.latency.base * 1000).toFixed(1)} ms, output ${(sound.latency.output * 1000).toFixed(1)} ms`);

  await world.desk.startAnimation();
  const ws = await sixtyFps(await benchPhone(world, '可以操作', { noRtc: true }), false);
  console.log(`60 fps over the WebSocket, ${ws.seconds.toFixed(1)} s: ${ws.d.pictures} pictures and ${ws.d.config} parameter sets received ` +
              `(${(ws.d.pictures / ws.seconds).toFixed(1)}/s), ${ws.d.frames} decoded (${(100 * ws.d.frames / ws.d.pictures).toFixed(1)} %), ` +
              `${ws.d.kf} key frames asked for; ${gapText(ws.gaps)}`);
  const rtc = await sixtyFps(control, true);
  console.log(`60 fps over WebRTC, ${rtc.seconds.toFixed(1)} s: ${rtc.d.received} frames received (${(rtc.d.received / rtc.seconds).toFixed(1)}/s), ` +
              `${rtc.d.decoded} decoded, ${rtc.d.dropped} dropped, ${rtc.d.lost} packets lost, ${rtc.d.rtcFrames} drawn; ` +
              `WebSocket video messages meanwhile ${rtc.d.messages}`);
  console.log(`after: ${uptime()}`);
} catch (e) {
  console.error(`the bench failed; the programs' files are kept in ${world.dir}`);
  await world.stop({ keepFiles: true });
  throw e;
}
await world.stop();
