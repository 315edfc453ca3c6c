// The PC's own desktop for the phone's desktop view: an X display (Xvfb, 1280 × 720, on a free display
// number), a sound server of its own (pulseaudio with a null sink as the default, on a private socket), and a
// window of known colour on that display that reports what reaches it (desk_window.py). The host gets DISPLAY
// and PULSE_SERVER; chromium gets neither (it runs headless).
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Child, waitUntil } from './children.mjs';

// The root is painted one flat colour, so that the picture's own edges show against the view's black.
export const deskScreen = { width: 1280, height: 720, root: [0x46, 0x50, 0x5a] };
// Where desk_window.py puts itself, and its size and colour.
export const testWindow = { title: '測試視窗', x: 100, y: 100, width: 640, height: 400, colour: [0x1e, 0x90, 0xff] };

const windowProgram = path.join(path.dirname(fileURLToPath(import.meta.url)), 'desk_window.py');
const hex = (rgb) => `#${rgb.map((c) => c.toString(16).padStart(2, '0')).join('')}`;

// A short tool's run: {code, out}. Its standard input is closed from the start (a tool that exits at once must
// not leave a write to it failing).
function run(program, args, env) {
  return new Promise((resolve) => {
    execFile(program, args, { env: { ...process.env, ...env }, timeout: 10000 }, (err, stdout, stderr) =>
      resolve({ code: err ? err.code ?? err.signal : 0, out: `${stdout}${stderr}` }));
  });
}

// Why the desktop cannot be made here, or '' when it can.
export function missingForDesktop() {
  for (const program of ['/usr/bin/Xvfb', '/usr/bin/xsetroot', '/usr/bin/pulseaudio', '/usr/bin/pactl', '/usr/bin/xdotool',
                         '/usr/bin/ffmpeg', '/usr/bin/python3'])
    if (!fs.existsSync(program)) return `${program} is not installed`;
  return '';
}

export class DeskEquipment {
  constructor(dir) {
    this.dir = path.join(dir, 'desk');
    fs.mkdirSync(this.dir, { recursive: true });
  }

  async start() {
    const missing = missingForDesktop();
    if (missing) throw new Error(`the desktop scenarios cannot run: ${missing}`);
    await this.startX();
    await this.startSound();
    await this.startWindow();
    return this;
  }

  // What the host's environment needs to reach them.
  get env() {
    return { DISPLAY: this.display, PULSE_SERVER: this.pulseServer };
  }

  children() {
    return [this.x, this.pulse, this.window, this.animation].filter(Boolean);
  }

  async stop() {
    for (const child of [this.tone, this.animation, this.window, this.pulse, this.x]) await child?.stop();
  }

  // Xvfb picks the display number itself (-displayfd) and writes it on its standard output, the log here.
  async startX() {
    const log = path.join(this.dir, 'xvfb.log');
    const screen = `${deskScreen.width}x${deskScreen.height}x24`;
    this.x = new Child('Xvfb', '/usr/bin/Xvfb', ['-displayfd', '1', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'],
                       { logFile: log });
    const n = await waitUntil(() => /^(\d+)\n/m.exec(fs.readFileSync(log, 'utf8'))?.[1],
                              { what: 'Xvfb\'s display number', timeoutMs: 10000, children: [this.x] });
    this.display = `:${n}`;
    const painted = await run('/usr/bin/xsetroot', ['-solid', hex(deskScreen.root)], { DISPLAY: this.display });
    if (painted.code !== 0) throw new Error(`xsetroot: ${painted.code} ${painted.out}`);
  }

  async startSound() {
    const home = path.join(this.dir, 'pulse');
    fs.mkdirSync(home, { recursive: true });
    const socket = path.join(home, 'native');
    this.pulseServer = `unix:${socket}`;
    this.pulse = new Child('pulseaudio', '/usr/bin/pulseaudio', [
      '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--realtime=no', '--high-priority=no',
      `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
      '--load=module-null-sink sink_name=speakers rate=48000 channels=2',
    ], { env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: home }, logFile: path.join(this.dir, 'pulse.log') });
    await waitUntil(async () => (await this.pactl(['info'])).code === 0,
                    { what: 'pulseaudio answering', timeoutMs: 10000, everyMs: 50, children: [this.pulse] });
    const set = await this.pactl(['set-default-sink', 'speakers']);
    if (set.code !== 0) throw new Error(`pactl set-default-sink: ${set.out}`);
  }

  pactl(args) {
    return run('/usr/bin/pactl', args, { PULSE_SERVER: this.pulseServer });
  }

  async startWindow() {
    this.windowLog = path.join(this.dir, 'window.log');
    this.window = new Child('desk_window', '/usr/bin/python3', [windowProgram, testWindow.title, hex(testWindow.colour)],
                            { env: { ...process.env, DISPLAY: this.display }, logFile: this.windowLog });
    await waitUntil(() => this.windowLines().some((l) => l.startsWith('ready ')),
                    { what: 'the test window on the display', timeoutMs: 15000, children: [this.window] });
  }

  // A second window over the first with a square crossing it at 60 steps a second, for a moving picture.
  async startAnimation() {
    const log = path.join(this.dir, 'animation.log');
    this.animation = new Child('desk_animation', '/usr/bin/python3', [windowProgram, '動畫視窗', '#202020', 'animate'],
                               { env: { ...process.env, DISPLAY: this.display }, logFile: log });
    await waitUntil(() => fs.readFileSync(log, 'utf8').includes('ready '),
                    { what: 'the animated window on the display', timeoutMs: 15000, children: [this.animation] });
  }

  // The window's report lines so far.
  windowLines() {
    return fs.readFileSync(this.windowLog, 'utf8').split('\n').filter(Boolean);
  }

  // The clicks the window saw after the first `from` report lines: [{button, x, y}].
  clicksSince(from) {
    return this.windowLines().slice(from).filter((l) => l.startsWith('click ')).map((l) => {
      const [, button, x, y] = l.split(' ').map(Number);
      return { button, x, y };
    });
  }

  // The text field's text as last reported.
  fieldText() {
    const last = this.windowLines().filter((l) => l.startsWith('text ')).at(-1);
    return last ? JSON.parse(last.slice(5)) : '';
  }

  // Where the X pointer is: {x, y} in screen pixels.
  async pointer() {
    const r = await run('/usr/bin/xdotool', ['getmouselocation', '--shell'], { DISPLAY: this.display });
    const x = /X=(\d+)/.exec(r.out)?.[1];
    const y = /Y=(\d+)/.exec(r.out)?.[1];
    if (r.code !== 0 || x === undefined || y === undefined) throw new Error(`xdotool getmouselocation: ${r.code} ${r.out}`);
    return { x: Number(x), y: Number(y) };
  }

  // A tone into the default sink until stopTone(): ffmpeg as an ordinary player.
  playTone(frequency = 440) {
    this.tone = new Child('tone', '/usr/bin/ffmpeg',
                          ['-hide_banner', '-loglevel', 'error', '-re', '-f', 'lavfi', '-i', `sine=f=${frequency}:r=48000`, '-f', 'pulse', 'default'],
                          { env: { ...process.env, PULSE_SERVER: this.pulseServer }, logFile: path.join(this.dir, 'tone.log') });
    return this.tone;
  }

  async stopTone() {
    await this.tone?.stop();
    this.tone = undefined;
  }
}
