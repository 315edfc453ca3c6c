// Watching and driving one emulator or phone: the picture, touch, the key bar, text, clipboard, files and
// input mirrored to further devices. A phone that may only watch gets the picture alone and sends no input.
import {h, setBar, setSubtitle, showError, clearError} from '../ui/dom.js';
import {fitContain, pointToFraction} from '../lib/fit.js';
import {touchMsg, keyMsg, textMsg, clipGetMsg, clipSetMsg} from '../lib/messages.js';
import {MoveCoalescer, PointerIds} from '../lib/coalesce.js';
import {DevicePlayer, webCodecsMissing} from './player.js';
import {openFiles} from './files.js';
import {openMirrorPicker} from './mirror.js';
import {keepAwake} from './wake.js';
import {clipboardSheet, showClipboard} from './clipboard_sheets.js';
import {audioSwitch} from './audio_switch.js';

const KEYS = [['key-back', 'back', '◁', '返回'], ['key-home', 'home', '○', '主畫面'], ['key-menu', 'menu', '▢', '最近'],
              ['key-voldown', 'voldown', '－', '音量小'], ['key-volup', 'volup', '＋', '音量大']];

export function deviceView(ctx, index) {
  const {api, pc, view, go} = ctx;
  const control = api.canControl;
  const known = (ctx.cache.list || []).find((d) => d.i === index);
  setBar({title: known ? known.name : '裝置 ' + index, back: () => go('pc=' + encodeURIComponent(pc.id))});

  const canvas = h('canvas', {class: 'screen', testid: 'screen', width: 0, height: 0,
                              data: {frames: 0, messages: 0, size: '0x0'}, attrs: {'aria-label': '裝置畫面'}});
  const status = h('div', {class: 'stage-msg'}, '連線中…');
  const stage = h('div', {class: 'stage'}, canvas, status);
  const mark = h('div', {class: 'mirror-mark', testid: 'mirror-mark', hidden: true});
  const root = h('div', {class: 'device-view' + (control ? '' : ' view-only')}, mark, stage);
  view.append(root);

  let picW = 0, picH = 0;
  let ids = [];
  const fit = () => {
    if (!picW || !picH) return;
    const box = fitContain(stage.clientWidth, stage.clientHeight, picW, picH);
    canvas.style.width = box.w + 'px';
    canvas.style.height = box.h + 'px';
  };
  const resize = new ResizeObserver(fit);
  resize.observe(stage);

  if (webCodecsMissing()) {
    status.textContent = '';
    showError('這個瀏覽器不能解碼畫面：請用 https 連線（或電腦本機的網址），並用新版的 Chrome、Edge 或 Safari。');
    return () => resize.disconnect();
  }

  const player = new DevicePlayer(canvas, () => api.socket('/ws', {i: index}), {
    hello(m) {
      clearError();
      if (m.sw && m.sh) setSize(m.sw, m.sh);
      if (m.pkg) setSubtitle(m.pkg);
    },
    failed(text) { showError(text); },
    size: (w, h) => setSize(w, h),
    state(s) {
      status.textContent = s === 'playing' ? '' : s === 'waiting' ? '連線中斷，馬上重新連線…' : canvas.width ? '' : '連線中…';
      stage.classList.toggle('reconnecting', s === 'waiting');
      if (s === 'waiting') api.checkAdmitted();
    },
    text(m) {
      if (m.t === 'fg' && m.pkg) setSubtitle(m.pkg);
      if (m.t === 'clip') showClip(m.text || '');
      if (m.t === 'ime' && control) root.classList.toggle('ime-up', !!m.on);
    },
  });
  function setSize(w, h) {
    picW = w;
    picH = h;
    canvas.dataset.size = w + 'x' + h;
    fit();
  }

  const send = (text) => player.send(text);
  const awake = keepAwake();
  // An emulator can be heard alone: the PC mutes the other emulators while this phone listens.
  const emulator = index < 100 || index > 199;
  const sound = audioSwitch(api, control && emulator ? {solo: index} : {}, control && emulator ? '只聽這台' : '聲音');
  let cleanup = () => {};
  if (control) cleanup = attachControls();
  else root.append(h('div', {class: 'toolrow'}, sound.el));

  function attachControls() {
    // Touch: every finger with its own pointer id, as fractions of the picture (the canvas is exactly the picture).
    const pointers = new PointerIds();
    const moves = new MoveCoalescer((m) => send(touchMsg(m.t, m.p, m.x, m.y, ids)));
    let frame = 0;
    const at = (e) => pointToFraction(e.clientX, e.clientY, canvas.getBoundingClientRect());
    const down = (e) => {
      e.preventDefault();
      canvas.setPointerCapture(e.pointerId);
      const f = at(e);
      moves.down(pointers.take(e.pointerId), f.x, f.y);
    };
    const move = (e) => {
      const p = pointers.get(e.pointerId);
      if (p === undefined) return;
      const list = e.getCoalescedEvents ? e.getCoalescedEvents() : [];
      const last = list.length ? list[list.length - 1] : e;
      const f = at(last);
      moves.move(p, f.x, f.y);
      if (!frame) frame = requestAnimationFrame(() => { frame = 0; moves.flush(); });
    };
    const up = (e) => {
      const p = pointers.get(e.pointerId);
      if (p === undefined) return;
      const f = at(e);
      moves.up(p, f.x, f.y);
      pointers.release(e.pointerId);
    };
    canvas.addEventListener('pointerdown', down);
    canvas.addEventListener('pointermove', move);
    canvas.addEventListener('pointerup', up);
    canvas.addEventListener('pointercancel', up);
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());

    const keybar = h('div', {class: 'keybar'}, KEYS.map(([testid, name, glyph, label]) =>
      h('button', {class: 'key', testid, attrs: {'aria-label': label}, onclick: () => send(keyMsg(name, ids))},
        h('span', {class: 'key-glyph'}, glyph), h('span', {class: 'key-label'}, label))));
    const input = h('input', {class: 'field text-input', testid: 'text-input',
                              attrs: {placeholder: '打字送到裝置', autocomplete: 'off', autocapitalize: 'off', enterkeyhint: 'send'}});
    const sendText = () => {
      if (input.value) send(textMsg(input.value, ids));
      input.value = '';
    };
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); sendText(); send(keyMsg('enter', ids)); }
      else if (e.key === 'Backspace' && !input.value) send(keyMsg('bksp', ids));
    });
    const textbar = h('div', {class: 'textbar'}, input,
                      h('button', {class: 'primary small', testid: 'text-send', onclick: sendText}, '送出'));
    const tools = h('div', {class: 'toolrow'},
      h('button', {class: 'chip', testid: 'clip', onclick: clipboard}, '剪貼簿'),
      h('button', {class: 'chip', testid: 'files', onclick: () => openFiles(ctx, index)}, '檔案'),
      h('button', {class: 'chip', testid: 'mirror', onclick: () => openMirrorPicker(ctx, index, ids, setIds)}, '同步操作'),
      sound.el);
    root.append(keybar, textbar, tools);
    return () => cancelAnimationFrame(frame);
  }

  function setIds(next) {
    ids = next;
    mark.hidden = !ids.length;
    mark.textContent = ids.length ? '同步操作中：輸入也送到另外 ' + ids.length + ' 台' : '';
    root.classList.toggle('mirrored', ids.length > 0);
  }

  function clipboard() {
    clipboardSheet('裝置', {set: (text, paste) => send(clipSetMsg(text, paste, ids)), get: () => send(clipGetMsg())});
  }

  function showClip(text) {
    showClipboard('裝置', text);
  }

  return () => {
    player.stop();
    sound.stop();
    cleanup();
    awake.release();
    resize.disconnect();
  };
}
