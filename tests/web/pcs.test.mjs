import { test } from "node:test";
import assert from "node:assert/strict";

import { PcStore } from "../../web/lib/pcs.js";

// localStorage's interface over a Map; items are strings, as in a browser.
class MemoryStorage {
  items = new Map();
  getItem(key) {
    return this.items.has(key) ? this.items.get(key) : null;
  }
  setItem(key, value) {
    this.items.set(key, String(value));
  }
  removeItem(key) {
    this.items.delete(key);
  }
}

function pc(id, extra = {}) {
  return { id, name: `PC ${id}`, road: "relay", hostId: `h-${id}`, token: `t-${id}`, role: "owner", exp: 0, ...extra };
}

function clock(start = 1000) {
  let t = start;
  return () => t++;
}

test("list puts the last opened first and the never opened after, as added", () => {
  const store = new PcStore(new MemoryStorage(), clock());
  for (const id of ["a", "b", "c", "d"]) store.put(pc(id));
  assert.deepEqual(store.list().map((p) => p.id), ["a", "b", "c", "d"]);
  store.opened("c");
  store.opened("a");
  assert.deepEqual(store.list().map((p) => p.id), ["a", "c", "b", "d"]);
  assert.equal(store.get("a").opened, 1001);
  assert.equal(store.opened("missing"), null);
});

test("put replaces by id, keeping when it was opened; remove and get", () => {
  const storage = new MemoryStorage();
  const store = new PcStore(storage, clock(50));
  store.put(pc("a"));
  store.put(pc("b"));
  store.opened("b");
  store.put(pc("b", { token: "new", role: "view" }));
  assert.deepEqual(store.get("b"), { ...pc("b", { token: "new", role: "view" }), opened: 50 });
  store.put(pc("b", { opened: 7 }));
  assert.equal(store.get("b").opened, 7, "an explicit opened wins");
  assert.equal(store.list().length, 2);
  store.remove("a");
  store.remove("nothing");
  assert.equal(store.get("a"), null);
  assert.deepEqual(store.list().map((p) => p.id), ["b"]);
  // A second store over the same storage (a reload) sees the same.
  assert.deepEqual(new PcStore(storage).list(), store.list());
  assert.throws(() => store.put({ name: "no id" }), TypeError);
  // Every key the store wrote carries the prefix.
  store.deviceId();
  store.setSession("s");
  store.setPhoneName("n");
  assert.ok([...storage.items.keys()].every((k) => k.startsWith("corvane.")), [...storage.items.keys()].join());
});

test("damaged or foreign stored PCs read as none, never as an error", () => {
  for (const stored of ["{not json", '{"a":1}', '"text"', "null", "42", '[1,null,"x",{"name":"no id"},{"id":""}]']) {
    const storage = new MemoryStorage();
    storage.setItem("corvane.pcs", stored);
    const store = new PcStore(storage);
    assert.deepEqual(store.list(), [], stored);
    assert.equal(store.get("a"), null);
    store.put(pc("a"));
    assert.deepEqual(store.list().map((p) => p.id), ["a"], `writable again after ${stored}`);
  }
  const storage = new MemoryStorage();
  storage.setItem("corvane.pcs", JSON.stringify([pc("ok"), 5, { id: 3 }]));
  assert.deepEqual(new PcStore(storage).list().map((p) => p.id), ["ok"], "the good ones are kept");
});

test("the device id is made once from the random source and kept", () => {
  const storage = new MemoryStorage();
  let calls = 0;
  const random = (array) => {
    calls++;
    return array.map((_, i) => i * 17);
  };
  const id = new PcStore(storage, Date.now, random).deviceId();
  assert.equal(id, "00112233445566778899aabbccddeeff");
  assert.equal(new PcStore(storage, Date.now, random).deviceId(), id);
  assert.equal(calls, 1);
  // The default source: 32 hex digits, different per phone.
  const a = new PcStore(new MemoryStorage()).deviceId();
  const b = new PcStore(new MemoryStorage()).deviceId();
  assert.match(a, /^[0-9a-f]{32}$/);
  assert.notEqual(a, b);
  // A damaged id is made anew.
  storage.setItem("corvane.device", "short");
  assert.match(new PcStore(storage).deviceId(), /^[0-9a-f]{32}$/);
});

test("session and phone name: kept text, or empty", () => {
  const storage = new MemoryStorage();
  const store = new PcStore(storage);
  const cases = [
    { get: () => store.session(), set: (v) => store.setSession(v) },
    { get: () => store.phoneName(), set: (v) => store.setPhoneName(v) },
  ];
  for (const { get, set } of cases) {
    assert.equal(get(), "");
    set("小明的手機");
    assert.equal(get(), "小明的手機");
    set("");
    assert.equal(get(), "");
  }
  store.setSession("sess-1");
  store.setPhoneName("phone");
  assert.equal(new PcStore(storage).session(), "sess-1");
  assert.equal(new PcStore(storage).phoneName(), "phone");
});
