// Requests to one PC, by its road. A PC whose token the relay or the host no longer admits (401) is dropped
// from this phone with the text they gave.
import {roadFor, quickWs} from '../lib/road.js';
import {FallbackSocket} from '../lib/fallback_socket.js';

// After the direct road failed, the relay carries the WebSockets for a while before the next try.
const QUICK_PAUSE_MS = 60000;

export class PcGone extends Error {}

export class PcApi {
  // cache: what the screens of this PC share (the quick tunnel's address, when the direct road last failed).
  constructor(pc, {onGone, cache = {}} = {}) {
    this.pc = pc;
    this.cache = cache;
    this.road = roadFor(pc, window.location);
    this.onGone = onGone || (() => {});
  }

  async fetch(path, query = {}, init = {}) {
    let res;
    try {
      res = await fetch(this.road.http(path, query), {...init, headers: {...this.road.headers(), ...(init.headers || {})}});
    } catch (e) {
      throw new Error('連不上' + (this.pc.road === 'relay' ? '中繼站' : '電腦') + '，請檢查網路');
    }
    if (res.status === 401) {
      const msg = (await res.json().catch(() => ({}))).msg || '這台電腦不再讓這支手機連線';
      this.onGone(this.pc, msg);
      throw new PcGone(msg);
    }
    return res;
  }

  // JSON answers: the host and the relay answer {"ok":false,"msg":...} for refusals, also with 4xx/5xx.
  async json(path, query = {}, init = {}) {
    const res = await this.fetch(path, query, init);
    const body = await res.json().catch(() => null);
    if (!body) throw new Error(res.ok ? '電腦的回答看不懂' : '電腦回答 ' + res.status);
    return body;
  }

  post(path, query, body) {
    return this.json(path, query, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                   body: JSON.stringify(body)});
  }

  async blob(path, query = {}) {
    const res = await this.fetch(path, query);
    if (res.status === 204) return null;
    if (!res.ok) throw new Error((await res.text().catch(() => '')) || '電腦回答 ' + res.status);
    return res.blob();
  }

  // A file sent as the request body, with its progress (0..1); resolves to the JSON answer.
  upload(path, query, file, onProgress) {
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open('POST', this.road.http(path, query));
      for (const [k, v] of Object.entries(this.road.headers())) xhr.setRequestHeader(k, v);
      xhr.setRequestHeader('Content-Type', 'application/octet-stream');
      xhr.upload.onprogress = (e) => e.lengthComputable && onProgress(e.loaded / e.total);
      xhr.onerror = () => reject(new Error('上傳中斷，請檢查網路'));
      xhr.onload = () => {
        let body = null;
        try { body = JSON.parse(xhr.responseText); } catch { /* answered below */ }
        if (xhr.status === 401) {
          const msg = (body && body.msg) || '這台電腦不再讓這支手機連線';
          this.onGone(this.pc, msg);
          return reject(new PcGone(msg));
        }
        if (!body) return reject(new Error('電腦回答 ' + xhr.status));
        onProgress(1);
        resolve(body);
      };
      xhr.send(file);
    });
  }

  // Over the quick tunnel when the PC has one (less delay than the relay), falling back to the relay when that
  // does not open within 3 s.
  socket(path, query = {}) {
    const viaRelay = this.road.ws(path, query);
    const c = this.cache;
    const direct = c.quickUrl && Date.now() - (c.quickFailedAt || 0) > QUICK_PAUSE_MS
      ? quickWs(c.quickUrl, path, query, this.pc.token) : null;
    if (!direct) {
      const ws = new WebSocket(viaRelay);
      ws.binaryType = 'arraybuffer';
      return ws;
    }
    return new FallbackSocket([direct, viaRelay], (url) => new WebSocket(url),
                              {onFallback: () => { c.quickFailedAt = Date.now(); }});
  }

  // A WebSocket that keeps failing may mean the token was taken back (a browser does not see the 401 of a
  // refused upgrade): ask the relay, which drops the PC when it says so.
  async checkAdmitted() {
    if (this.pc.road !== 'relay') return;
    const res = await fetch('/api/phone/host', {headers: {Authorization: 'Bearer ' + this.pc.token}}).catch(() => null);
    if (res && res.status === 401) {
      const msg = (await res.json().catch(() => ({}))).msg || '這台電腦不再讓這支手機連線';
      this.onGone(this.pc, msg);
    }
  }

  // What the PC lets this phone do.
  get canControl() { return this.pc.role !== 'view'; }
  get isOwner() { return !this.pc.role || this.pc.role === 'owner'; }
}
