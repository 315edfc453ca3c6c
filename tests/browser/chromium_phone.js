// Debian's chromium as the phone, speaking the JSON lines of rtc_phone.js: out {"t":"offer"}, {"t":"open"},
// {"t":"stats"} (video frames decoded and their size, every 200 ms), {"t":"pixels","rgb":[[r,g,b]...]}; in
// {"t":"answer"}, {"t":"send"}, {"t":"pixels","points":[[x,y]...]} (the colours of the picture shown now).
const readline = require("readline");
const { chromium } = require("playwright-core");
const { offerInPage, launchOptions } = require("./rtc_page");

const say = (m) => process.stdout.write(JSON.stringify(m) + "\n");

(async () => {
  const browser = await chromium.launch(launchOptions);
  const page = await browser.newPage();
  await page.exposeFunction("opened", () => say({ t: "open" }));
  const offer = await page.evaluate(offerInPage);
  await page.evaluate(() => (window.dc.onopen = () => window.opened()));
  say({ t: "offer", sdp: offer });

  const lines = readline.createInterface({ input: process.stdin });
  lines.on("line", async (line) => {
    const m = JSON.parse(line);
    if (m.t === "answer") await page.evaluate((sdp) => window.pc.setRemoteDescription({ type: "answer", sdp }), m.sdp);
    else if (m.t === "send") await page.evaluate((d) => window.dc.send(d), m.data);
    else if (m.t === "pixels") {
      const rgb = await page.evaluate((points) => {
        const v = window.video;
        const c = document.createElement("canvas");
        c.width = v.videoWidth;
        c.height = v.videoHeight;
        const g = c.getContext("2d");
        g.drawImage(v, 0, 0);
        return points.map(([x, y]) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3)));
      }, m.points);
      say({ t: "pixels", rgb });
    }
  });
  lines.on("close", async () => {
    await browser.close();
    process.exit(0);
  });
  for (;;) {
    await new Promise((r) => setTimeout(r, 200));
    const s = await page.evaluate(async () => {
      let v = {};
      (await window.pc.getStats()).forEach((s) => {
        if (s.type === "inbound-rtp" && s.kind === "video") v = s;
      });
      return { frames: v.framesDecoded || 0, width: v.frameWidth || 0, height: v.frameHeight || 0, state: window.pc.connectionState };
    });
    say({ t: "stats", ...s });
  }
})().catch((e) => say({ t: "err", msg: String(e) }));
