import test from 'node:test';
import assert from 'node:assert/strict';
import {FallbackSocket} from '../../web/lib/fallback_socket.js';

// A socket that the test opens, fails or feeds by hand.
class FakeSocket {
  constructor(url, made) { this.url = url; this.readyState = 0; this.sent = []; this.closedByUs = false; made.push(this); }
  open() { this.readyState = 1; this.onopen && this.onopen(); }
  fail() { this.readyState = 3; this.onclose && this.onclose({code: 1006}); }
  feed(data) { this.onmessage && this.onmessage({data}); }
  send(d) { this.sent.push(d); }
  close() { this.closedByUs = true; this.readyState = 3; }
}

function setup(urls) {
  const made = [];
  const timers = [];
  const fallbacks = [];
  const s = new FallbackSocket(urls, (u) => new FakeSocket(u, made), {
    waitMs: 3000, onFallback: (u) => fallbacks.push(u),
    setTimer: (f) => { timers.push(f); return timers.length; }, clearTimer: (i) => { if (i) timers[i - 1] = null; },
  });
  const events = [];
  s.onmessage = (e) => events.push(['msg', e.data]);
  s.onclose = () => events.push(['close']);
  return {s, made, timers, fallbacks, events, fire: () => timers.forEach((f, i) => { if (f) { timers[i] = null; f(); } })};
}

test('the direct address that opens carries everything', () => {
  const t = setup(['wss://quick/ws', 'wss://relay/ws']);
  t.made[0].open();
  t.made[0].feed('hello');
  t.s.send('a');
  t.fire();  // the wait ran out after the socket opened: nothing changes
  assert.equal(t.made.length, 1);
  assert.deepEqual(t.events, [['msg', 'hello']]);
  assert.deepEqual(t.made[0].sent, ['a']);
  t.made[0].fail();
  assert.deepEqual(t.events.at(-1), ['close']);
});

test('a direct address that fails, or does not open in time, falls back to the relay', () => {
  for (const how of ['fails', 'silent']) {
    const t = setup(['wss://quick/ws', 'wss://relay/ws']);
    if (how === 'fails') t.made[0].fail(); else t.fire();
    assert.equal(t.made.length, 2, how);
    assert.equal(t.made[1].url, 'wss://relay/ws');
    assert.deepEqual(t.fallbacks, ['wss://quick/ws']);
    if (how === 'silent') assert.ok(t.made[0].closedByUs, 'the silent one is closed');
    t.made[0].feed('late');  // the abandoned one is not heard any more
    t.made[1].open();
    t.made[1].feed('picture');
    assert.deepEqual(t.events, [['msg', 'picture']], how);
  }
});

test('the last address failing closes it once; closing it closes the open socket', () => {
  const t = setup(['wss://quick/ws', 'wss://relay/ws']);
  t.made[0].fail();
  t.made[1].fail();
  assert.deepEqual(t.events, [['close']]);
  assert.equal(t.s.readyState, 3);

  const u = setup(['wss://relay/ws']);
  u.made[0].open();
  u.s.close();
  assert.ok(u.made[0].closedByUs);
  assert.deepEqual(u.events, [['close']]);
});
