// The desktop's picture over WebRTC, when the browser has it and the host answers: the phone offers (receive
// only, with a data channel for its input), the host answers over the desktop's WebSocket, and once connected
// the pictures come as RTP while the WebSocket stops carrying them. Anything that fails leaves the WebSocket
// video as it was.
const GATHER_MS = 2000;
const CONNECT_MS = 8000;

export const webRtcMissing = () => typeof RTCPeerConnection === 'undefined';

export class DeskRtc {
  // sendOffer(sdp) sends the offer on the WebSocket; draw(video, w, h) takes each picture; onState(s) hears
  // "connected", "failed" and "closed".
  constructor({sendOffer, draw, onState}) {
    this.draw = draw;
    this.onState = onState;
    this.closed = false;
    this.pc = new RTCPeerConnection({iceServers: []});
    this.pc.addTransceiver('video', {direction: 'recvonly'});
    this.channel = this.pc.createDataChannel('input', {ordered: true});
    this.video = document.createElement('video');
    this.video.muted = true;
    this.video.playsInline = true;
    this.pc.ontrack = (e) => {
      this.video.srcObject = e.streams[0] || new MediaStream([e.track]);
      this.video.play().catch(() => {});
      this.watchFrames();
    };
    this.pc.onconnectionstatechange = () => {
      const s = this.pc.connectionState;
      if (s === 'connected') { clearTimeout(this.giveUp); this.onState('connected'); }
      if (s === 'failed' || s === 'closed') this.fail();
    };
    this.giveUp = setTimeout(() => this.fail(), CONNECT_MS);
    this.offer(sendOffer).catch(() => this.fail());
  }

  async offer(sendOffer) {
    await this.pc.setLocalDescription(await this.pc.createOffer());
    // The host answers once, with all its candidates: so does the offer.
    await new Promise((resolve) => {
      if (this.pc.iceGatheringState === 'complete') return resolve();
      const done = () => this.pc.iceGatheringState === 'complete' && resolve();
      this.pc.addEventListener('icegatheringstatechange', done);
      setTimeout(resolve, GATHER_MS);
    });
    if (!this.closed) sendOffer(this.pc.localDescription.sdp);
  }

  answer(sdp) {
    if (this.closed) return;
    this.pc.setRemoteDescription({type: 'answer', sdp}).catch(() => this.fail());
  }

  // Every picture the video element shows goes to the canvas, so the screen stays one element.
  watchFrames() {
    const v = this.video;
    if (!v.requestVideoFrameCallback) return;
    const next = () => {
      if (this.closed) return;
      if (v.videoWidth) this.draw(v, v.videoWidth, v.videoHeight);
      v.requestVideoFrameCallback(next);
    };
    v.requestVideoFrameCallback(next);
  }

  // Input over the data channel once it is open; false when the caller should use the WebSocket.
  send(text) {
    if (this.closed || this.channel.readyState !== 'open') return false;
    this.channel.send(text);
    return true;
  }

  fail() {
    if (this.closed) return;
    this.close();
    this.onState('failed');
  }

  close() {
    this.closed = true;
    clearTimeout(this.giveUp);
    this.video.srcObject = null;
    this.pc.close();
  }
}
