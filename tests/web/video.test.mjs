import { test } from "node:test";
import assert from "node:assert/strict";

import { codecFromAnnexB, nalTypes, parseVideoMessage } from "../../web/lib/video.js";
import { BASELINE_PPS, BASELINE_SPS, HIGH_SPS, IDR_SLICE_START, START3, START4, concat, hex, videoMessage } from "./fixtures.mjs";

test("parseVideoMessage reads the header big-endian and leaves the payload in place", () => {
  // flags 03, pts 0x01020304, wall 1700000000123 as a big-endian double, then three payload bytes.
  const bytes = hex("03 01 02 03 04 42 78 bc fe 56 87 b0 00 aa bb cc");
  const msg = parseVideoMessage(bytes);
  assert.deepEqual({ ...msg, payload: [...msg.payload] }, {
    config: true, key: true, pts: 0x01020304, wall: 1700000000123, payload: [0xaa, 0xbb, 0xcc],
  });
  assert.equal(msg.payload.buffer, bytes.buffer, "payload is a view, not a copy");
  assert.equal(msg.payload.byteOffset, 13);
});

test("parseVideoMessage: each flag alone, the largest pts, and the input kinds", () => {
  const cases = [
    { flags: { config: true }, want: { config: true, key: false } },
    { flags: { key: true }, want: { config: false, key: true } },
    { flags: {}, want: { config: false, key: false } },
  ];
  for (const { flags, want } of cases) {
    const msg = parseVideoMessage(videoMessage({ ...flags, pts: 0xffffffff, wall: 1.5 }));
    assert.deepEqual({ config: msg.config, key: msg.key, pts: msg.pts, wall: msg.wall }, { ...want, pts: 0xffffffff, wall: 1.5 });
  }
  const framed = videoMessage({ key: true, pts: 7, payload: concat(START4, BASELINE_SPS) });
  // As a WebSocket hands it (an ArrayBuffer), and as a view into a larger buffer (offset and length honoured).
  const inLarger = new Uint8Array(framed.length + 10);
  inLarger.set(framed, 5);
  for (const input of [framed.buffer, inLarger.subarray(5, 5 + framed.length)]) {
    const msg = parseVideoMessage(input);
    assert.equal(msg.pts, 7);
    assert.deepEqual([...msg.payload], [...START4, ...BASELINE_SPS]);
  }
});

test("parseVideoMessage refuses what is shorter than the header", () => {
  for (const input of [new Uint8Array(0), new Uint8Array(12), new ArrayBuffer(12), "not bytes", null]) {
    assert.equal(parseVideoMessage(input), null);
  }
  assert.equal(parseVideoMessage(new Uint8Array(13)).payload.length, 0, "a header alone has an empty payload");
});

test("codecFromAnnexB takes the first SPS behind either start code", () => {
  const cases = [
    { name: "4-byte start codes, SPS first", bytes: concat(START4, BASELINE_SPS, START4, BASELINE_PPS), want: "avc1.42c01f" },
    { name: "3-byte start code", bytes: concat(START3, HIGH_SPS), want: "avc1.640028" },
    { name: "SPS after other units", bytes: concat(START3, BASELINE_PPS, START4, HIGH_SPS), want: "avc1.640028" },
    { name: "the first of two", bytes: concat(START4, HIGH_SPS, START4, BASELINE_SPS), want: "avc1.640028" },
    { name: "no SPS", bytes: concat(START4, BASELINE_PPS, START4, IDR_SLICE_START), want: null },
    { name: "SPS bytes without a start code", bytes: BASELINE_SPS, want: null },
    { name: "SPS cut after its level", bytes: concat(START4, BASELINE_SPS.subarray(0, 4)), want: "avc1.42c01f" },
    { name: "SPS cut before its level", bytes: concat(START4, BASELINE_SPS.subarray(0, 3)), want: null },
    { name: "start code at the very end", bytes: concat(START4, BASELINE_PPS, START4), want: null },
    { name: "empty", bytes: new Uint8Array(0), want: null },
  ];
  for (const { name, bytes, want } of cases) assert.equal(codecFromAnnexB(bytes), want, name);
  assert.equal(codecFromAnnexB(concat(START4, BASELINE_SPS).buffer), "avc1.42c01f", "an ArrayBuffer too");
});

test("nalTypes lists the units of a configuration and key frame message in order", () => {
  const payload = concat(START4, BASELINE_SPS, START4, BASELINE_PPS, START3, IDR_SLICE_START);
  const msg = parseVideoMessage(videoMessage({ config: true, key: true, payload }));
  assert.deepEqual(nalTypes(msg.payload), [7, 8, 5]);
  assert.equal(codecFromAnnexB(msg.payload), "avc1.42c01f", "read through the payload view");
  assert.deepEqual(nalTypes(new Uint8Array([0, 0, 1])), []);
});
