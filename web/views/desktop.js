// The PC's own screen, or one of its windows: the picture (WebRTC when it connects, else the WebSocket), the
// finger as a touchpad or as direct touch, the keyboard, the clipboard, the window list, quality and sound. A
// phone that may only watch gets the picture and the sound and sends no input.
import {h, setBar, setSubtitle, showError, clearError, showNotice, sheet} from '../ui/dom.js';
import {fitContain} from '../lib/fit.js';
import {DevicePlayer, webCodecsMissing} from './player.js';
import {DeskRtc, webRtcMissing} from './desk_rtc.js';
import {DeskPointer} from './desk_pointer.js';
import {deskKeyboard} from './desk_keys.js';
import {audioSwitch} from './audio_switch.js';
import {keepAwake} from './wake.js';
import {clipboardSheet, showClipboard} from './clipboard_sheets.js';

export function desktopView(ctx) {
  const {api, pc, view, go} = ctx;
  const control = api.canControl;
  let win = ctx.cache.deskWin || '';
  setBar({title: '電腦桌面', subtitle: pc.name, back: () => go('pc=' + encodeURIComponent(pc.id))});

  const canvas = h('canvas', {class: 'screen', testid: 'screen', width: 0, height: 0,
                              data: {frames: 0, messages: 0, size: '0x0', rtc: 'false', rtcFrames: 0}, attrs: {'aria-label': '電腦畫面'}});
  const cursor = h('div', {class: 'desk-cursor', hidden: true});
  const status = h('div', {class: 'stage-msg'}, '連線中…');
  const stage = h('div', {class: 'stage'}, canvas, cursor, status);
  const banner = h('div', {class: 'desk-banner', testid: 'desk-warning', hidden: true});
  const root = h('div', {class: 'device-view desk' + (control ? '' : ' view-only')}, banner, stage);
  view.append(root);

  let picW = 0, picH = 0;
  const fit = () => {
    if (!picW || !picH) return;
    const box = fitContain(stage.clientWidth, stage.clientHeight, picW, picH);
    canvas.style.width = box.w + 'px';
    canvas.style.height = box.h + 'px';
    if (pointer) pointer.place();
  };
  const resize = new ResizeObserver(fit);
  resize.observe(stage);
  const setSize = (w, h) => {
    picW = w;
    picH = h;
    canvas.dataset.size = w + 'x' + h;
    fit();
  };

  if (webCodecsMissing()) {
    status.textContent = '';
    showError('這個瀏覽器不能解碼畫面：請用 https 連線（或電腦本機的網址），並用新版的 Chrome、Edge 或 Safari。');
    return () => resize.disconnect();
  }

  let rtc = null;
  let locked = false, warning = '';
  const showBanner = () => {
    const text = warning || (locked ? '電腦螢幕鎖定中，解鎖後才看得到畫面' : '');
    banner.textContent = text;
    banner.hidden = !text;
  };
  let brokenAt = [];
  const player = new DevicePlayer(canvas, () => api.socket('/wsdesk', win ? {win} : {}), {
    hello(m) {
      clearError();
      status.textContent = '';
      if (m.sw && m.sh) setSize(m.sw, m.sh);
      startRtc();
    },
    failed: (text) => { status.textContent = ''; showError(text); },
    size: setSize,
    state(s) {
      if (s === 'waiting' && rtc) { rtc.close(); rtc = null; canvas.dataset.rtc = 'false'; }
      if (s !== 'playing' && !status.textContent.startsWith('準備')) status.textContent = s === 'waiting' ? '連線中斷，馬上重新連線…' : canvas.width ? '' : '連線中…';
      if (s === 'playing') status.textContent = '';
      stage.classList.toggle('reconnecting', s === 'waiting');
      if (s === 'waiting') api.checkAdmitted();
    },
    // Three broken pictures within 10 s: the PC's encoder is likely at fault, so it switches to its own software one.
    broken() {
      const now = performance.now();
      brokenAt = brokenAt.filter((t) => now - t < 10000).concat(now);
      if (brokenAt.length === 3 && control) send({t: 'swenc'});
    },
    text(m) {
      if (m.t === 'prep') status.textContent = '準備畫面工具（第一次要下載）… ' + (m.pct || 0) + '%';
      else if (m.t === 'locked') { locked = !!m.on; showBanner(); }
      else if (m.t === 'warn') { warning = m.msg || ''; showBanner(); }
      else if (m.t === 'clip' && control) showClip(m.text || '');
      else if (m.t === 'toast') showNotice(m.text || '');
      else if (m.t === 'rtc-answer' && rtc) rtc.answer(m.sdp);
    },
  });

  function startRtc() {
    if (webRtcMissing() || rtc) return;
    const peer = rtc = new DeskRtc({
      sendOffer: (sdp) => player.send(JSON.stringify({t: 'rtc-offer', sdp})),
      draw: (video, w, h) => {
        player.sink.draw(video, w, h);
        canvas.dataset.rtcFrames = String((Number(canvas.dataset.rtcFrames) || 0) + 1);
      },
      onState(s) {
        if (peer !== rtc) return;
        canvas.dataset.rtc = String(s === 'connected');
        if (s === 'failed') rtc = null;  // the WebSocket keeps the picture
      },
    });
  }

  // Input goes over the data channel while WebRTC runs, else over the WebSocket.
  function send(m) {
    const text = JSON.stringify(m);
    if (!(rtc && rtc.send(text))) player.send(text);
  }

  const awake = keepAwake();
  const sound = audioSwitch(api);
  let pointer = null, keys = null;
  if (control) {
    pointer = new DeskPointer(canvas, cursor, send);
    keys = deskKeyboard(send);
    const modeBtn = h('button', {class: 'chip', testid: 'desk-mode', data: {mode: 'touchpad'}, onclick: () => {
      const next = pointer.mode === 'touchpad' ? 'direct' : 'touchpad';
      pointer.setMode(next);
      modeBtn.dataset.mode = next;
      modeBtn.textContent = next === 'touchpad' ? '觸控板' : '直接點';
    }}, '觸控板');
    pointer.setMode('touchpad');
    const keysBtn = h('button', {class: 'chip', testid: 'keyboard', onclick: () => {
      keys.rows.hidden = !keys.rows.hidden;
      keysBtn.classList.toggle('on', !keys.rows.hidden);
    }}, '鍵盤');
    root.append(keys.el, h('div', {class: 'toolrow'}, modeBtn, keysBtn,
      h('button', {class: 'chip', testid: 'clip', onclick: clipboard}, '剪貼簿'),
      h('button', {class: 'chip', testid: 'windows', onclick: windowsSheet}, '視窗'),
      h('button', {class: 'chip', testid: 'quality', onclick: qualitySheet}, '畫質'),
      sound.el));
  } else {
    root.append(h('div', {class: 'toolrow'}, h('button', {class: 'chip', testid: 'windows', onclick: windowsSheet}, '視窗'), sound.el));
  }

  function watch(id, title) {
    win = id;
    ctx.cache.deskWin = id;
    setSubtitle(id ? title : pc.name);
    if (rtc) { rtc.close(); rtc = null; }
    canvas.dataset.rtc = 'false';
    player.reconnect();
  }

  async function windowsSheet() {
    try {
      const r = await api.json('/api/windows');
      const list = (r.list || []).filter((w) => !w.min);
      const items = [{label: '整個桌面', testid: 'window-all', run: () => watch('', '')}];
      const rows = list.map((w) => h('button', {class: 'sheet-item window', testid: 'window', data: {wid: w.id},
        onclick: () => { s.close(); watch(w.id, w.title); }},
        h('span', {}, w.title || w.exe), h('span', {class: 'file-meta'}, ' ' + w.w + '×' + w.h)));
      if (win && control) {
        items.push({label: '把這個視窗調成手機的比例', run: () => fitWindow(false)});
        items.push({label: '還原視窗大小', run: () => fitWindow(true)});
      }
      const s = sheet('要看哪個視窗', [...rows, ...items]);
    } catch (err) { showError(err.message); }
  }

  async function fitWindow(restore) {
    const aspect = (stage.clientWidth / Math.max(1, stage.clientHeight)).toFixed(4);
    try {
      const r = await api.json('/api/winfit', restore ? {win, restore: 1} : {win, aspect});
      if (!r.ok) throw new Error(r.msg || '調不了這個視窗');
      showNotice(restore ? '已還原視窗大小' : '已調整視窗');
    } catch (err) { showError(err.message); }
  }

  function qualitySheet() {
    sheet('畫質', [
      {label: '省流量（畫質較低，網路慢時用）', run: () => send({t: 'q', n: 1})},
      {label: '一般畫質', run: () => send({t: 'q', n: 0})},
      {label: '畫面解不出來：改用電腦的軟體編碼', run: () => send({t: 'swenc'})}]);
  }

  function clipboard() {
    clipboardSheet('電腦', {set: (text, paste) => send(paste ? {t: 'clip_set', text, b: 'paste'} : {t: 'clip_set', text}), get: () => send({t: 'clip_get'})});
  }

  function showClip(text) {
    showClipboard('電腦', text);
  }

  return () => {
    if (rtc) rtc.close();
    player.stop();
    sound.stop();
    if (pointer) pointer.dispose();
    awake.release();
    resize.disconnect();
  };
}
