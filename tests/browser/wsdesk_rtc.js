// A phone's browser on the desktop viewer over WebRTC: Debian's chromium opens a page served here on
// 127.0.0.1, which joins "/wsdesk" of the host at the given port, offers a data channel and a receive-only
// video track (non-trickle), plays the answer's video muted and reports one JSON line:
// {"t":"result",framesDecoded,frameWidth,frameHeight}, {"t":"noanswer"} or {"t":"err",msg}.
// Argument 2 (optional): JSON {"loopback":true} to let chromium gather loopback candidates too (a host on this
// machine outside the tests' namespace may have no other address).
const http = require("http");
const { chromium } = require("playwright-core");
const { offerInPage, launchOptions } = require("./rtc_page");

const hostPort = process.argv[2];
const opts = JSON.parse(process.argv[3] || "{}");
const page = "<!doctype html><title>rtc</title><body></body>";

// The page after offerInPage: greeting, offer and answer over "/wsdesk", then the decoder's statistics.
async function phone(wsUrl) {
  const texts = [];
  let wake = () => {};
  const ws = new WebSocket(wsUrl);
  ws.binaryType = "arraybuffer";
  ws.onmessage = (m) => {
    if (typeof m.data === "string") {
      texts.push(JSON.parse(m.data));
      wake();
    }
  };
  const next = async (t, ms) => {
    const end = Date.now() + ms;
    for (;;) {
      const i = texts.findIndex((m) => m.t === t);
      if (i >= 0) return texts.splice(i, 1)[0];
      if (Date.now() > end) return null;
      await new Promise((r) => {
        wake = r;
        setTimeout(r, 200);
      });
    }
  };
  const hello = await next("hello", 30000);
  if (!hello || !hello.video) return { t: "err", msg: "no greeting: " + JSON.stringify(hello) };

  const pc = window.pc;
  ws.send(JSON.stringify({ t: "rtc-offer", sdp: pc.localDescription.sdp }));
  const answer = await next("rtc-answer", 15000);
  if (!answer) return { t: "noanswer" };
  await pc.setRemoteDescription({ type: "answer", sdp: answer.sdp });
  let stats = {};
  for (let i = 0; i < 150; i++) {
    (await pc.getStats()).forEach((s) => {
      if (s.type === "inbound-rtp" && s.kind === "video") stats = s;
    });
    if ((stats.framesDecoded || 0) >= 10) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  return {
    t: "result",
    framesDecoded: stats.framesDecoded || 0,
    frameWidth: stats.frameWidth || 0,
    frameHeight: stats.frameHeight || 0,
    state: pc.connectionState,
  };
}

(async () => {
  const server = http.createServer((req, res) => res.end(page)).listen(0, "127.0.0.1");
  await new Promise((r) => server.on("listening", r));
  const options = { ...launchOptions, args: [...launchOptions.args] };
  if (opts.loopback) options.args.push("--allow-loopback-in-peer-connection");
  const browser = await chromium.launch(options);
  try {
    const tab = await browser.newPage();
    await tab.goto(`http://127.0.0.1:${server.address().port}/`);
    await tab.evaluate(offerInPage);
    const result = await tab.evaluate(phone, `ws://127.0.0.1:${hostPort}/wsdesk`);
    process.stdout.write(JSON.stringify(result) + "\n");
  } catch (e) {
    process.stdout.write(JSON.stringify({ t: "err", msg: String(e) }) + "\n");
  } finally {
    await browser.close();
    server.close();
  }
})();
