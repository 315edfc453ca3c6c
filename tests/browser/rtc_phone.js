// A scripted phone for the WebRTC tests: offers a receive-only H.264 track and a data channel (non-trickle),
// then talks JSON lines. Out: {"t":"offer"}, {"t":"state"}, {"t":"open"}, {"t":"au"} per received access unit
// (its NAL unit types), {"t":"message"} (data or binary in hex), {"t":"err"}. In: {"t":"answer"}, {"t":"pli"},
// {"t":"fir"}, {"t":"send"}, {"t":"renew"} (a new connection and its offer), {"t":"close"}.
// Argument 1 (optional): JSON {"codecs":[{"pt":102,"fmtp":"..."}...]}, the offered H.264 formats in order.
const readline = require("readline");
const {
  RTCPeerConnection,
  RTCRtpCodecParameters,
  RtcpPayloadSpecificFeedback,
} = require("werift");

const say = (m) => process.stdout.write(JSON.stringify(m) + "\n");
const opts = JSON.parse(process.argv[2] || "{}");
const feedback = [{ type: "nack" }, { type: "nack", parameter: "pli" }, { type: "ccm", parameter: "fir" }];
const offered = opts.codecs || [
  { pt: 102, fmtp: "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f" },
];

// One connection and what it reports; "renew" replaces it with a fresh one (the leak cycles reuse this process).
let pc, channel, video;
let au = null;
let mediaSsrc = 0;
let firSeq = 0;
const flush = () => {
  if (au) say({ t: "au", pt: au.pt, ts: au.ts, nals: au.nals, bytes: au.bytes });
  au = null;
};

function newPhone() {
  pc = new RTCPeerConnection({
    codecs: {
      video: offered.map(
        (c) =>
          new RTCRtpCodecParameters({
            mimeType: "video/H264",
            clockRate: 90000,
            payloadType: c.pt,
            rtcpFeedback: feedback,
            parameters: c.fmtp,
          }),
      ),
    },
  });
  channel = pc.createDataChannel("hb");
  channel.onopen = () => say({ t: "open" });
  channel.onmessage = (e) =>
    say(typeof e.data === "string" ? { t: "message", data: e.data } : { t: "message", binary: Buffer.from(e.data).toString("hex") });
  video = pc.addTransceiver("video", { direction: "recvonly" });
  const mine = pc;
  pc.connectionStateChange.subscribe((s) => mine === pc && say({ t: "state", s }));
  au = null;
  // Access units by RTP timestamp: the NAL unit types of single, STAP-A and first FU-A packets.
  video.onTrack.subscribe((track) => {
    track.onReceiveRtp.subscribe((rtp) => {
      if (mine !== pc) return;
      mediaSsrc = rtp.header.ssrc;
      if (au && au.ts !== rtp.header.timestamp) flush();
      if (!au) au = { ts: rtp.header.timestamp, pt: rtp.header.payloadType, nals: [], bytes: 0 };
      const p = rtp.payload;
      au.bytes += p.length;
      const type = p[0] & 0x1f;
      if (type === 24) {
        for (let i = 1; i + 2 < p.length; ) {
          const n = p.readUInt16BE(i);
          au.nals.push(p[i + 2] & 0x1f);
          i += 2 + n;
        }
      } else if (type === 28) {
        if (p[1] & 0x80) au.nals.push(p[1] & 0x1f);
      } else {
        au.nals.push(type);
      }
      if (rtp.header.marker) flush();
    });
  });
}

async function offer() {
  await pc.setLocalDescription(await pc.createOffer());
  if (pc.iceGatheringState !== "complete")
    await new Promise((r) => pc.iceGatheringStateChange.subscribe((s) => s === "complete" && r()));
  say({ t: "offer", sdp: pc.localDescription.sdp });
}

async function sendFir() {
  // werift sends PLI itself; a FIR (RFC 5104) is built by hand, since werift's own writes a length one word
  // short: sender and media SSRC, then one FCI entry (SSRC, sequence number).
  const body = Buffer.alloc(16);
  body.writeUInt32BE(video.receiver.rtcpSsrc >>> 0, 0);
  body.writeUInt32BE(0, 4);
  body.writeUInt32BE(mediaSsrc >>> 0, 8);
  body[12] = firSeq++ & 0xff;
  const header = Buffer.from([0x80 | 4, 206, 0, (4 + body.length) / 4 - 1]);
  const packet = RtcpPayloadSpecificFeedback.deSerialize(body, { count: 4 });
  packet.serialize = () => Buffer.concat([header, body]);
  await video.receiver.dtlsTransport.sendRtcp([packet]);
}

const lines = readline.createInterface({ input: process.stdin });
lines.on("line", async (line) => {
  try {
    const m = JSON.parse(line);
    if (m.t === "answer") await pc.setRemoteDescription({ type: "answer", sdp: m.sdp });
    else if (m.t === "pli") await video.receiver.sendRtcpPLI(mediaSsrc);
    else if (m.t === "fir") await sendFir();
    else if (m.t === "send") channel.send(m.binary ? Buffer.from(m.data) : m.data);
    else if (m.t === "close") {
      await pc.close();
      process.exit(0);
    } else if (m.t === "renew") {
      // Ends this connection (its DTLS close_notify and SCTP abort reach the host) and offers anew.
      await pc.close();
      newPhone();
      await offer();
    }
  } catch (e) {
    say({ t: "err", msg: String(e) });
  }
});
lines.on("close", () => process.exit(0));

newPhone();
offer().catch((e) => say({ t: "err", msg: String(e) }));
