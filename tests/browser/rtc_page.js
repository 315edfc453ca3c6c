// What the browser phones run in their page: a peer connection with a data channel ("hb") and a receive-only
// video track played muted; the offer once ICE gathering is complete (non-trickle). Kept in window.pc,
// window.dc and window.video. Self-contained, since playwright sends it to the page as text.
module.exports.offerInPage = async function offerInPage() {
  const pc = new RTCPeerConnection({ iceServers: [] });
  window.pc = pc;
  window.dc = pc.createDataChannel("hb");
  pc.addTransceiver("video", { direction: "recvonly" });
  const video = document.createElement("video");
  window.video = video;
  video.muted = true;
  video.autoplay = true;
  document.body.appendChild(video);
  pc.ontrack = (e) => {
    video.srcObject = new MediaStream([e.track]);
    video.play().catch(() => {});
  };
  await pc.setLocalDescription(await pc.createOffer());
  for (let i = 0; i < 50 && pc.iceGatheringState !== "complete"; i++) await new Promise((r) => setTimeout(r, 100));
  return pc.localDescription.sdp;
};

// Chromium with raw host candidates instead of mDNS names, which nothing resolves inside the tests' namespace.
module.exports.launchOptions = {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-features=WebRtcHideLocalIpsWithMdns", "--autoplay-policy=no-user-gesture-required"],
};
