// The programs the phone suite runs (simulator, relay, host): each in a process group of its own, so that
// ending it ends whatever it started too, with its output in a log file beside the suite's other files.
// Every child still alive when node exits is killed, whatever ended the run.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

const alive = new Set();

function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

process.on('exit', () => {
  for (const child of alive) killGroup(child, 'SIGKILL');
});
// A runner killed outright (ctest's time limit, node --test's parent) cannot say so: once this process has
// lost its parent it ends, and the children with it.
const parent = process.ppid;
setInterval(() => process.ppid !== parent && process.exit(1), 1000).unref();
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    for (const child of alive) killGroup(child, 'SIGKILL');
    process.exit(128 + ({ SIGINT: 2, SIGTERM: 15, SIGHUP: 1 }[signal]));
  });
}

export class Child {
  // name: for logs and messages; logFile: where its standard output and error go (appended).
  constructor(name, program, args, { env, logFile, input } = {}) {
    this.name = name;
    this.logFile = logFile;
    const log = fs.openSync(logFile, 'a');
    this.process = spawn(program, args, {
      env: env ?? process.env,
      detached: true,
      stdio: [input === undefined ? 'ignore' : 'pipe', log, log],
    });
    fs.closeSync(log);
    if (input !== undefined) this.process.stdin.end(input);
    this.exitCode = undefined;
    this.exited = new Promise((resolve) => {
      this.process.on('exit', (code, signal) => {
        alive.delete(this.process);
        this.exitCode = code ?? signal;
        resolve(this.exitCode);
      });
      this.process.on('error', (e) => {
        alive.delete(this.process);
        this.exitCode = String(e.message);
        resolve(this.exitCode);
      });
    });
    alive.add(this.process);
  }

  get running() {
    return this.exitCode === undefined;
  }

  // The log's last lines, for failure messages.
  logTail(lines = 20) {
    const text = fs.existsSync(this.logFile) ? fs.readFileSync(this.logFile, 'utf8') : '';
    return text.split('\n').slice(-lines - 1).join('\n');
  }

  // SIGTERM to the group, SIGKILL after graceMs; signal 'SIGKILL' drops it at once (a crash, a lost machine).
  async stop({ signal = 'SIGTERM', graceMs = 5000 } = {}) {
    if (!this.running) return this.exitCode;
    killGroup(this.process, signal);
    const timer = setTimeout(() => killGroup(this.process, 'SIGKILL'), graceMs);
    await this.exited;
    clearTimeout(timer);
    // The leader is gone; anything it left in its group goes too.
    killGroup(this.process, 'SIGKILL');
    return this.exitCode;
  }
}

// Runs a program to its end: {code, out} (standard output and error together).
export function runToEnd(program, args, { input, env, timeoutMs = 30000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env: env ?? process.env, stdio: ['pipe', 'pipe', 'pipe'] });
    const chunks = [];
    child.stdout.on('data', (d) => chunks.push(d));
    child.stderr.on('data', (d) => chunks.push(d));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('error', reject);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolve({ code: code ?? signal, out: Buffer.concat(chunks) });
    });
    child.stdin.end(input ?? '');
  });
}

// Polls check() until it gives something other than undefined/false/null; fails with what it waited for,
// and early when one of the children it depends on has ended.
export async function waitUntil(check, { what, timeoutMs = 20000, everyMs = 25, children = [] } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value !== undefined && value !== false && value !== null) return value;
    } catch (e) {
      last = e;
    }
    for (const child of children)
      if (!child.running) throw new Error(`${child.name} ended (${child.exitCode}) while waiting for ${what}:\n${child.logTail()}`);
    if (Date.now() > deadline)
      throw new Error(`gave up after ${timeoutMs} ms waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

// A file the child writes once it serves, whole when parse accepts it.
export function readyFile(path, parse, child, timeoutMs = 20000) {
  return waitUntil(
    () => {
      const text = fs.readFileSync(path, 'utf8');
      return parse(text);
    },
    { what: `${child.name}'s ready file ${path}`, timeoutMs, children: [child] },
  );
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
