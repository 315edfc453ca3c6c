// The phone's finger on the PC's screen, in two ways. Direct: the finger is the mouse where it touches (one
// finger drags with the left button; a two-finger tap is a right click). Touchpad: the finger moves a pointer of
// its own (drawn over the picture), a tap clicks where it is, a two-finger tap right-clicks, a two-finger drag
// turns the wheel. Moves go out at most once per animation frame.
import {pointToFraction} from '../lib/fit.js';

const TAP_MS = 250;
const TAP_PX = 10;
const clamp01 = (v) => Math.min(1, Math.max(0, v));

export class DeskPointer {
  constructor(canvas, cursor, send) {
    this.canvas = canvas;
    this.cursor = cursor;
    this.send = send;
    this.mode = 'touchpad';
    this.pos = {x: 0.5, y: 0.5};
    this.touches = new Map();  // pointerId → {x, y, t, startX, startY}
    this.frame = 0;
    this.pending = null;       // the move or wheel that waits for the next frame
    this.handlers = {
      pointerdown: (e) => this.down(e),
      pointermove: (e) => this.move(e),
      pointerup: (e) => this.up(e, false),
      pointercancel: (e) => this.up(e, true),
      contextmenu: (e) => e.preventDefault(),
    };
    for (const [k, f] of Object.entries(this.handlers)) canvas.addEventListener(k, f);
    this.place();
  }

  setMode(mode) {
    this.mode = mode;
    this.cursor.hidden = mode !== 'touchpad';
    this.place();
  }

  // The pointer drawn over the picture, at the position the PC's pointer was sent to.
  place() {
    const r = this.canvas.getBoundingClientRect();
    const box = this.canvas.parentElement.getBoundingClientRect();
    this.cursor.style.left = (r.left - box.left + this.pos.x * r.width) + 'px';
    this.cursor.style.top = (r.top - box.top + this.pos.y * r.height) + 'px';
  }

  at(e) { return pointToFraction(e.clientX, e.clientY, this.canvas.getBoundingClientRect()); }

  down(e) {
    e.preventDefault();
    this.canvas.setPointerCapture(e.pointerId);
    this.touches.set(e.pointerId, {x: e.clientX, y: e.clientY, t: performance.now(), startX: e.clientX, startY: e.clientY});
    if (this.touches.size === 2) this.twoFinger = {t: performance.now(), moved: false};
    if (this.mode === 'direct' && this.touches.size === 1) {
      this.pos = this.at(e);
      this.send({t: 'md', x: this.pos.x, y: this.pos.y, b: 'l'});
      this.leftDown = true;
    }
  }

  move(e) {
    const t = this.touches.get(e.pointerId);
    if (!t) return;
    const dx = e.clientX - t.x, dy = e.clientY - t.y;
    t.x = e.clientX;
    t.y = e.clientY;
    if (this.touches.size >= 2) {
      // Two fingers: the wheel, from the first finger's vertical travel.
      if (e.pointerId !== this.touches.keys().next().value) return;
      if (Math.abs(e.clientY - t.startY) > TAP_PX) this.twoFinger.moved = true;
      // As on a phone: the content follows the fingers.
      this.later({t: 'wheel', d: Math.round(dy * 4)});
      return;
    }
    if (this.mode === 'direct') {
      this.pos = this.at(e);
      this.later({t: 'mm'});
      return;
    }
    const r = this.canvas.getBoundingClientRect();
    if (!r.width || !r.height) return;
    this.pos = {x: clamp01(this.pos.x + dx / r.width), y: clamp01(this.pos.y + dy / r.height)};
    this.place();
    this.later({t: 'mm'});
  }

  up(e, cancelled) {
    const t = this.touches.get(e.pointerId);
    if (!t) return;
    this.touches.delete(e.pointerId);
    this.flush();
    const short = performance.now() - t.t < TAP_MS && Math.hypot(e.clientX - t.startX, e.clientY - t.startY) < TAP_PX;
    if (this.twoFinger) {
      // The second finger lifting ends the gesture: a quick one without travel is a right click.
      if (this.touches.size === 0) {
        const tap = !this.twoFinger.moved && performance.now() - this.twoFinger.t < TAP_MS * 2;
        this.twoFinger = null;
        if (this.leftDown) this.releaseLeft();
        if (tap && !cancelled) this.click('r');
      }
      return;
    }
    if (this.mode === 'direct') {
      if (this.leftDown) this.releaseLeft();
      return;
    }
    if (short && !cancelled) this.click('l');
  }

  releaseLeft() {
    this.send({t: 'mu', x: this.pos.x, y: this.pos.y, b: 'l'});
    this.leftDown = false;
  }

  click(b) {
    this.send({t: 'md', x: this.pos.x, y: this.pos.y, b});
    this.send({t: 'mu', x: this.pos.x, y: this.pos.y, b});
  }

  later(m) {
    if (m.t === 'wheel' && this.pending && this.pending.t === 'wheel') m.d += this.pending.d;
    this.pending = m;
    if (!this.frame) this.frame = requestAnimationFrame(() => { this.frame = 0; this.flush(); });
  }

  flush() {
    const m = this.pending;
    this.pending = null;
    if (!m) return;
    if (m.t === 'wheel' && !m.d) return;
    this.send({...m, x: this.pos.x, y: this.pos.y});
  }

  dispose() {
    cancelAnimationFrame(this.frame);
    for (const [k, f] of Object.entries(this.handlers)) this.canvas.removeEventListener(k, f);
  }
}
