import { test } from "node:test";
import assert from "node:assert/strict";

import { AdtsSplitter, MAX_FRAME_LENGTH, adtsHeaderLength, audioSpecificConfig } from "../../web/lib/adts.js";
import { FFMPEG_MONO_HEADER, FFMPEG_STEREO_HEADER, adtsFrame, concat, hex } from "./fixtures.mjs";

// Frames of different lengths and kinds, as one stream.
const FRAMES = [
  adtsFrame({ length: 345, seed: 1 }),
  adtsFrame({ length: 7, seed: 2 }), // a header alone is a frame
  adtsFrame({ length: 219, rateIndex: 3, channelConfig: 1, seed: 3 }),
  adtsFrame({ length: 30, crc: true, seed: 4 }),
  adtsFrame({ length: MAX_FRAME_LENGTH, seed: 5 }),
];
const STREAM = concat(...FRAMES);

function datas(frames) {
  return frames.map((f) => [...f.data]);
}

test("the fields of ffmpeg's own headers", () => {
  const cases = [
    { header: FFMPEG_STEREO_HEADER, length: 345, want: { sampleRate: 44100, channels: 2, profile: 2 } },
    { header: FFMPEG_MONO_HEADER, length: 219, want: { sampleRate: 48000, channels: 1, profile: 2 } },
  ];
  for (const { header, length, want } of cases) {
    const frame = concat(header, new Uint8Array(length - header.length).fill(0x21));
    const [got, ...more] = new AdtsSplitter().push(frame);
    assert.deepEqual(more, []);
    assert.deepEqual({ sampleRate: got.sampleRate, channels: got.channels, profile: got.profile }, want);
    assert.deepEqual([...got.data], [...frame]);
    assert.equal(adtsHeaderLength(header), 7);
  }
});

test("a stream cut at every offset gives the same frames", () => {
  const whole = new AdtsSplitter().push(STREAM);
  assert.deepEqual(datas(whole), FRAMES.map((f) => [...f]));
  for (let cut = 0; cut <= STREAM.length; cut += cut < 400 ? 1 : 97) {
    const splitter = new AdtsSplitter();
    const frames = [...splitter.push(STREAM.subarray(0, cut)), ...splitter.push(STREAM.subarray(cut))];
    assert.deepEqual(datas(frames), datas(whole), `cut at ${cut}`);
    assert.equal(splitter.pendingBytes, 0);
  }
  // One byte a push: every frame once, when its last byte arrives.
  const splitter = new AdtsSplitter();
  const frames = [];
  for (let i = 0; i < STREAM.length; i++) frames.push(...splitter.push(STREAM.subarray(i, i + 1)));
  assert.deepEqual(datas(frames), datas(whole));
});

test("bytes that are no frame are passed over to the next plausible header", () => {
  const a = adtsFrame({ length: 40, seed: 9 });
  const b = adtsFrame({ length: 50, rateIndex: 8, channelConfig: 7, seed: 10 });
  const notHeaders = [
    { name: "plain bytes", bytes: hex("00 11 22 33") },
    { name: "a lone FF", bytes: hex("ff") },
    { name: "layer 1", bytes: hex("ff f3 50 80 05 1f fc 00") },
    { name: "frequency index 13", bytes: hex("ff f1 74 80 05 1f fc 00") },
    { name: "frequency index 15", bytes: hex("ff f1 7c 80 05 1f fc 00") },
    { name: "length below the header", bytes: hex("ff f1 50 80 00 df fc") },
    { name: "length below the CRC header", bytes: hex("ff f0 50 80 01 1f fc 00 00") },
  ];
  for (const { name, bytes } of notHeaders) {
    const frames = new AdtsSplitter().push(concat(bytes, a, bytes, b, bytes));
    assert.deepEqual(datas(frames), [[...a], [...b]], name);
    assert.deepEqual(frames.map((f) => [f.sampleRate, f.channels]), [[44100, 2], [16000, 8]], name);
  }
});

test("pending bytes stay bounded by one cut frame, whatever comes", () => {
  const splitter = new AdtsSplitter();
  const garbage = new Uint8Array(100000).map((_, i) => (i * 7919) & 0xfe); // never FF: no header anywhere
  assert.deepEqual(splitter.push(garbage), []);
  assert.ok(splitter.pendingBytes <= 6, `${splitter.pendingBytes} pending after garbage`);
  // A header claiming the longest frame waits for it, then gives it.
  const longest = adtsFrame({ length: MAX_FRAME_LENGTH, seed: 3 });
  assert.deepEqual(splitter.push(longest.subarray(0, MAX_FRAME_LENGTH - 1)), []);
  assert.ok(splitter.pendingBytes < MAX_FRAME_LENGTH);
  assert.deepEqual(datas(splitter.push(longest.subarray(MAX_FRAME_LENGTH - 1))), [[...longest]]);
  assert.equal(splitter.pendingBytes, 0);
  // A header at the end of a push is kept whole, ready for the next.
  const short = adtsFrame({ length: 20 });
  assert.deepEqual(splitter.push(concat(garbage.subarray(0, 50), short.subarray(0, 3))), []);
  assert.equal(splitter.pendingBytes, 3);
  assert.deepEqual(datas(splitter.push(short.subarray(3))), [[...short]]);
});

test("frames are copies: the pushed buffer may be reused", () => {
  const frame = adtsFrame({ length: 16 });
  const buffer = frame.slice();
  const [got] = new AdtsSplitter().push(buffer);
  buffer.fill(0);
  assert.deepEqual([...got.data], [...frame]);
});

test("adtsHeaderLength: 7, 9 with a CRC, null without two bytes", () => {
  assert.equal(adtsHeaderLength(adtsFrame({ length: 9, crc: true })), 9);
  assert.equal(adtsHeaderLength(adtsFrame({ length: 9 }).buffer), 7);
  assert.equal(adtsHeaderLength(hex("ff")), null);
});

test("audioSpecificConfig gives the description AudioDecoder takes", () => {
  const cases = [
    { frame: { profile: 2, sampleRate: 44100, channels: 2 }, want: "12 10" }, // AAC LC, index 4, stereo
    { frame: { profile: 2, sampleRate: 48000, channels: 1 }, want: "11 88" },
    { frame: { profile: 5, sampleRate: 24000, channels: 2 }, want: "2b 10" }, // HE-AAC's object type
    { frame: { profile: 2, sampleRate: 96000, channels: 8 }, want: "10 38" }, // configuration 7
    { frame: { profile: 2, sampleRate: 7350, channels: 6 }, want: "16 30" },
  ];
  for (const { frame, want } of cases) assert.deepEqual([...audioSpecificConfig(frame)], [...hex(want)], JSON.stringify(frame));
  // Straight from a split frame.
  const [split] = new AdtsSplitter().push(adtsFrame({ length: 10, rateIndex: 3, channelConfig: 1 }));
  assert.deepEqual([...audioSpecificConfig(split)], [0x11, 0x88]);
  for (const bad of [
    { profile: 2, sampleRate: 44000, channels: 2 },
    { profile: 0, sampleRate: 44100, channels: 2 },
    { profile: 2, sampleRate: 44100, channels: 7 },
  ]) {
    assert.throws(() => audioSpecificConfig(bad), RangeError, JSON.stringify(bad));
  }
});
