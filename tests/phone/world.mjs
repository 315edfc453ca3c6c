// One PC and its phones on loopback, as a person meets them: the device simulator, the relay service, the
// host program registered with it as "desk-pc", and one headless chromium for every phone and the PC's own
// browser. The phone suite and the phone benchmark both start one World and share it among their cases.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { Child, freePort, readyFile, runToEnd, waitUntil } from './children.mjs';
import { probeScript } from './page_probes.mjs';
import { DeskEquipment } from './desk_world.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = process.env.CORVANE_BUILD_DIR || path.join(repoRoot, 'build');
export const browserModules = path.join(repoRoot, 'tests/browser/node_modules');
export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

export const phoneViewport = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

// Why a World cannot run here, or '' when it can.
export function missingForBrowser() {
  if (!fs.existsSync(chromiumPath)) return `${chromiumPath} is not installed`;
  if (!fs.existsSync(path.join(browserModules, 'playwright-core/package.json')))
    return `no playwright-core in ${browserModules} (npm ci --prefix tests/browser)`;
  return '';
}

// The simulator's ADB serial of a device by the host's index, for the default device set and scenarios
// whose LDPlayer instances keep their default ports.
export function serialOf(index) {
  if (index === 100) return 'SIMPHONE01';
  if (index >= 0 && index < 100) return `127.0.0.1:${5555 + 2 * index}`;
  throw new Error(`no serial known for device ${index}`);
}

export class World {
  // scenario: the simulator's device set as an object (the default set without it); name: the PC's name;
  // desktop: the host gets an X display, a sound server and a test window of its own (desk_world.mjs).
  constructor({ scenario, name = 'desk-pc', webDir = process.env.CORVANE_PHONE_WEB_DIR, desktop = false } = {}) {
    this.desktop = desktop;
    this.scenario = scenario;
    this.pcName = name;
    this.webDir = webDir;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-phone-'));
    this.codesSeen = new Set();
    this.pages = [];
  }

  async start() {
    await this.startSimulator();
    await this.startRelay();
    if (this.desktop) this.desk = await new DeskEquipment(this.dir).start();
    await this.startHost();
    this.status = await this.waitOnline();
    const { chromium } = createRequire(path.join(browserModules, 'x.js'))('playwright-core');
    this.browser = await chromium.launch({ executablePath: chromiumPath, headless: true });
    // A blank page of the browser's own for decoding screenshots: no site's rules apply there.
    this.lab = await this.browser.newPage();
    return this;
  }

  async stop({ keepFiles = false } = {}) {
    await this.browser?.close().catch(() => {});
    // The host first: the others would otherwise see it reconnect and retry while they go.
    for (const child of [this.host, this.relay, this.sim]) await child?.stop();
    await this.desk?.stop();
    if (!keepFiles) fs.rmSync(this.dir, { recursive: true, force: true });
  }

  children() {
    return [this.sim, this.relay, this.host, ...(this.desk?.children() ?? [])].filter(Boolean);
  }

  async startSimulator() {
    const args = ['--adb-port', '0', '--control-port', '0', '--root', path.join(this.dir, 'sim')];
    if (this.scenario) {
      const file = path.join(this.dir, 'scenario.json');
      fs.writeFileSync(file, JSON.stringify(this.scenario));
      args.push('--scenario', file);
    }
    const ready = path.join(this.dir, 'sim.ready');
    args.push('--ready-file', ready);
    this.sim = new Child('devicesim', path.join(buildDir, 'devicesim'), args, { logFile: path.join(this.dir, 'sim.log') });
    const info = await readyFile(ready, (t) => JSON.parse(t), this.sim);
    this.adbPort = info.adb_port;
    this.controlPort = info.control_port;
    this.simRoot = info.root;
  }

  // The first start picks a free port; later starts reuse it and the database, as a restarted service would.
  async startRelay() {
    const ready = path.join(this.dir, 'relay.ready');
    fs.rmSync(ready, { force: true });
    const args = ['--listen', `127.0.0.1:${this.relayPort ?? 0}`, '--db', this.relayDb(), '--ready-file', ready];
    if (this.webDir) args.push('--web-dir', this.webDir);
    this.relay = new Child('relay', path.join(buildDir, 'relay'), args, { logFile: path.join(this.dir, 'relay.log') });
    this.relayPort = await readyFile(ready, (t) => (t.endsWith('\n') ? Number(t) : undefined), this.relay);
  }

  async restartRelay({ signal = 'SIGKILL' } = {}) {
    await this.relay.stop({ signal });
    await this.startRelay();
  }

  relayDb() {
    return path.join(this.dir, 'relay.db');
  }

  async startHost() {
    this.hostPort = await freePort();
    const root = this.simRoot;
    const args = ['-dev', '-listen', `127.0.0.1:${this.hostPort}`, '-relay', `http://127.0.0.1:${this.relayPort}`,
                  '-name', this.pcName, '-relaycfg', path.join(this.dir, 'relay.json'), '-tools', path.join(root, 'tools'),
                  '-ldpath', path.join(root, 'LDPlayer9'), '-adbport', String(this.adbPort), '-only', '', '-devices', ''];
    // Its own data folder, so that nothing it saves comes from or goes to another run.
    const env = { ...process.env, PATH: `${path.join(root, 'bin')}:${process.env.PATH}`, XDG_DATA_HOME: path.join(this.dir, 'data'), ...this.desk?.env };
    this.host = new Child('host', path.join(buildDir, 'host'), args, { env, logFile: path.join(this.dir, 'host.log') });
  }

  // The host's own status page ("/relay", answered to the PC only) until it says the relay link is up.
  waitOnline(timeoutMs = 30000) {
    return waitUntil(
      async () => {
        const s = await this.hostJson('/relay');
        return s.online && s.hostId ? s : undefined;
      },
      { what: 'the host online at the relay', timeoutMs, children: this.children() },
    );
  }

  get hostId() {
    return this.status.hostId;
  }

  relayUrl(target = '/') {
    return `http://127.0.0.1:${this.relayPort}${target}`;
  }

  hostUrl(target = '/') {
    return `http://127.0.0.1:${this.hostPort}${target}`;
  }

  async hostJson(target) {
    const r = await fetch(this.hostUrl(target));
    if (!r.ok) throw new Error(`${target}: HTTP ${r.status}`);
    return r.json();
  }

  async simJson(target, body) {
    const r = await fetch(`http://127.0.0.1:${this.controlPort}${target}`,
                          body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) });
    if (!r.ok) throw new Error(`simulator ${target}: HTTP ${r.status} ${await r.text()}`);
    return r.json();
  }

  // Every control message the host sent the device, in order.
  controlLog(index) {
    return this.simJson(`/control?serial=${encodeURIComponent(serialOf(index))}`);
  }

  simDevice(index) {
    return this.simJson(`/device?serial=${encodeURIComponent(serialOf(index))}`);
  }

  // The real adb client against the simulator.
  adb(args) {
    return runToEnd('adb', ['-P', String(this.adbPort), ...args]);
  }

  addAccount(name, password) {
    return runToEnd(path.join(buildDir, 'relay'), ['account', 'add', name, '--db', this.relayDb()], { input: `${password}\n` });
  }

  // A phone nobody used before: nothing stored, the probes in place. Its script errors are kept on it.
  async phone(options = {}) {
    const context = await this.browser.newContext({ ...phoneViewport, ...options });
    await context.addInitScript(probeScript);
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(String(e.message || e)));
    this.pages.push(page);
    return page;
  }

  // The PC's user on the host's management page presses a share button ("只能看" or "可以操作") and reads the
  // code it shows.
  async shareCode(label) {
    const context = await this.browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(this.hostUrl('/local/manage'));
      await page.getByRole('button', { name: label, exact: true }).click();
      const caption = `分享碼（${label}）：`;
      const line = await page.getByText(caption).first().innerText();
      // The relay's pair codes: 8 characters of Crockford's base-32 alphabet, shown as XXXX-XXXX.
      const code = new RegExp(`${caption}([0-9A-Z]{4}-[0-9A-Z]{4})`).exec(line)?.[1];
      if (!code) throw new Error(`no code after "${caption}" in "${line}"`);
      this.codesSeen.add(code);
      return code;
    } finally {
      await context.close();
    }
  }

  // An owner code as the tray asks for one ("/relay?newcode=1"), told apart from the share codes before it.
  async ownerCode() {
    await this.hostJson('/relay?newcode=1');
    const code = await waitUntil(
      async () => {
        const c = (await this.hostJson('/relay')).code;
        return c && !this.codesSeen.has(c) ? c : undefined;
      },
      { what: 'an owner code on "/relay"', timeoutMs: 15000, everyMs: 100, children: this.children() },
    );
    this.codesSeen.add(code);
    return code;
  }

  // The colours [r, g, b] an element shows at the given fractions of its box, from a screenshot of it.
  async colours(locator, fractions) {
    const png = await locator.screenshot({ scale: 'css' });
    return this.lab.evaluate(async ({ data, fractions }) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const g = c.getContext('2d', { willReadFrequently: true });
      g.drawImage(img, 0, 0);
      return fractions.map(([fx, fy]) => {
        const x = Math.min(c.width - 1, Math.floor(fx * c.width));
        const y = Math.min(c.height - 1, Math.floor(fy * c.height));
        return Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
      });
    }, { data: png.toString('base64'), fractions });
  }
}
