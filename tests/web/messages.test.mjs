import { test } from "node:test";
import assert from "node:assert/strict";

import {
  KEY_NAMES, ackMsg, clipGetMsg, clipSetMsg, keyFrameMsg, keyMsg, parseText, pingMsg, textMsg, touchMsg,
} from "../../web/lib/messages.js";

test("each builder's JSON, with and without mirrored devices", () => {
  const cases = [
    [touchMsg("d", 0, 0.25, 0.5), { t: "d", p: 0, x: 0.25, y: 0.5 }],
    [touchMsg("m", 3, 1, 0, [100, 2]), { t: "m", p: 3, x: 1, y: 0, ids: [100, 2] }],
    [touchMsg("u", 1, 0, 1, []), { t: "u", p: 1, x: 0, y: 1 }],
    [keyMsg("back"), { t: "key", k: "back" }],
    [keyMsg("volup", new Set([1])), { t: "key", k: "volup", ids: [1] }],
    [textMsg("你好 \"q\"\n"), { t: "text", text: "你好 \"q\"\n" }],
    [textMsg("a", [5]), { t: "text", text: "a", ids: [5] }],
    [clipSetMsg("剪貼", false), { t: "clip_set", text: "剪貼" }],
    [clipSetMsg("x", true, [7]), { t: "clip_set", text: "x", k: "paste", ids: [7] }],
    [clipGetMsg(), { t: "clip_get" }],
    [ackMsg(123456789), { t: "a", n: 123456789 }],
    [keyFrameMsg(), { t: "kf" }],
    [pingMsg(), { t: "ping" }],
  ];
  for (const [text, want] of cases) {
    assert.equal(typeof text, "string");
    assert.deepEqual(JSON.parse(text), want, text);
  }
  // The exact text of the most frequent ones, as the host's strict decoder reads it.
  assert.equal(touchMsg("m", 2, 0.5, 0.125), '{"t":"m","p":2,"x":0.5,"y":0.125}');
  assert.equal(ackMsg(42), '{"t":"a","n":42}');
});

test("key names are the host's, and a wrong key or touch type is refused", () => {
  assert.deepEqual([...KEY_NAMES], ["back", "home", "menu", "volup", "voldown", "mute", "enter", "bksp", "fdel",
    "left", "right", "up", "down", "tab", "esc"]);
  for (const name of KEY_NAMES) assert.deepEqual(JSON.parse(keyMsg(name)), { t: "key", k: name });
  assert.throws(() => keyMsg("power"), RangeError);
  assert.throws(() => touchMsg("x", 0, 0, 0), RangeError);
  assert.ok(Object.isFrozen(KEY_NAMES));
});

test("parseText keeps JSON objects with a string t and nothing else", () => {
  const hello = '{"t":"hello","video":true,"sw":1080,"sh":2400,"pkg":"com.example"}';
  assert.deepEqual(parseText(hello), { t: "hello", video: true, sw: 1080, sh: 2400, pkg: "com.example" });
  assert.deepEqual(parseText('{"t":"pong"}'), { t: "pong" });
  for (const text of ['{"t":1}', '{"video":true}', '["t"]', '"t"', "null", "42", "{", "", '{"t":null}', undefined, 5]) {
    assert.equal(parseText(text), null, String(text));
  }
});
