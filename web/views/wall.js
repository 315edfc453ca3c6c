// A PC's home: one tile per emulator or phone with a live thumbnail, the desktop's tile, and the emulators'
// actions in each tile's menu.
import {h, setBar, setSubtitle, showError, showNotice} from '../ui/dom.js';
import {thumbPeriod} from '../lib/thumbs.js';
import {openDeviceMenu} from './device_menu.js';
import * as relay from '../ui/relay_api.js';

const LIST_EVERY_MS = 5000;
const TICK_MS = 300;

export function stateText(d) {
  if (!d.on) return '關機';
  if (d.needAdb) return '要重新開機才能連線';
  if (!d.ag) return 'ADB 還沒連上';
  return d.phone ? '手機・開著' : '開著';
}

export function wallView(ctx) {
  const {api, pc, view, go, store} = ctx;
  let alive = true;
  const back = store.list().length > 1 || !ctx.onHost ? () => go('') : null;
  setBar({title: pc.name, subtitle: '', back, tools: [
    api.isOwner ? h('button', {class: 'tool', testid: 'game', onclick: () => go('pc=' + encodeURIComponent(pc.id) + '&game')}, '遊戲') : null]});

  const grid = h('div', {class: 'wall'});
  const pull = h('div', {class: 'pull'}, '放開重新整理');
  view.append(pull, grid);
  const tiles = new Map();  // device index → tile state
  const visible = new Set();
  const seen = new IntersectionObserver((entries) => {
    for (const e of entries) {
      const tile = [...tiles.values(), desk].find((t) => t.el === e.target);
      if (!tile) continue;
      if (e.isIntersecting) visible.add(tile); else visible.delete(tile);
    }
  });

  const desk = makeTile({testid: 'desktop', title: '電腦桌面', state: '整台電腦的畫面',
                         open: () => go('pc=' + encodeURIComponent(pc.id) + '&desk')});
  desk.shot = () => api.blob('/deskshot');
  desk.on = true;
  grid.append(desk.el);
  seen.observe(desk.el);

  function makeTile({testid, title, state, open, menu}) {
    const img = h('img', {class: 'tile-shot', alt: '', attrs: {draggable: 'false'}});
    const name = h('span', {class: 'tile-name'}, title);
    const stateEl = h('span', {class: 'tile-state'}, state);
    const el = h('div', {class: 'tile', testid},
                 h('button', {class: 'tile-open', onclick: () => open()}, h('div', {class: 'tile-frame'}, img),
                   h('div', {class: 'tile-label'}, name, stateEl)),
                 menu ? h('button', {class: 'tile-menu', testid: 'device-menu', attrs: {'aria-label': title + ' 的選單'},
                                     onclick: menu}, '⋯') : null);
    return {el, img, name, stateEl, last: 0, busy: false, url: ''};
  }

  function update(list) {
    const keep = new Set();
    for (const d of list) {
      keep.add(d.i);
      let t = tiles.get(d.i);
      if (!t) {
        t = makeTile({testid: 'device', title: d.name, state: '',
                      open: () => go('pc=' + encodeURIComponent(pc.id) + '&dev=' + t.dev.i),
                      menu: api.canControl ? () => openDeviceMenu(ctx, t.dev, refresh) : null});
        t.shot = () => api.blob('/shot', {i: t.dev.i, w: shotWidth(t.el)});
        tiles.set(d.i, t);
        seen.observe(t.el);
      }
      t.dev = d;
      t.on = !!d.on;
      t.el.dataset.index = d.i;
      t.el.dataset.on = String(!!d.on);
      t.el.classList.toggle('off', !d.on);
      t.name.textContent = d.name;
      t.stateEl.textContent = stateText(d);
      grid.append(t.el);  // the host lists devices by index: keep its order
    }
    for (const [i, t] of tiles) {
      if (keep.has(i)) continue;
      seen.unobserve(t.el);
      visible.delete(t);
      t.el.remove();
      tiles.delete(i);
    }
  }

  let listBusy = false;
  async function refresh() {
    if (listBusy) return;
    listBusy = true;
    try {
      const reply = await api.json('/api/list');
      if (!alive) return;
      if (!reply.ok) throw new Error(reply.msg || '讀不到裝置清單');
      update(reply.list || []);
      ctx.cache.list = reply.list || [];
    } catch (err) {
      if (alive && err.name !== 'PcGone') showError(err.message);
    } finally {
      listBusy = false;
    }
  }

  // Thumbnails: only for tiles on screen, one request in flight per tile, spaced by how many show.
  function tick() {
    if (document.visibilityState !== 'visible') return;
    const period = thumbPeriod(visible.size);
    const now = performance.now();
    for (const t of visible) {
      if (!t.on || t.busy || now - t.last < period) continue;
      t.busy = true;
      t.last = now;
      t.shot().then((blob) => {
        if (!alive || !blob) return;
        const url = URL.createObjectURL(blob);
        t.img.onload = () => { if (t.url) URL.revokeObjectURL(t.url); t.url = url; t.el.classList.add('has-shot'); };
        t.img.src = url;
      }, () => { /* a failed picture keeps the last one */ }).finally(() => {
        t.busy = false;
        t.last = performance.now();
      });
    }
  }

  // Pull to refresh.
  let pullFrom = null;
  const onStart = (e) => { pullFrom = window.scrollY <= 0 ? e.touches[0].clientY : null; };
  const onMove = (e) => {
    if (pullFrom === null) return;
    const dy = e.touches[0].clientY - pullFrom;
    pull.classList.toggle('shown', dy > 70);
  };
  const onEnd = () => {
    if (pull.classList.contains('shown')) { refresh(); showNotice('已重新整理'); }
    pull.classList.remove('shown');
    pullFrom = null;
  };
  view.addEventListener('touchstart', onStart, {passive: true});
  view.addEventListener('touchmove', onMove, {passive: true});
  view.addEventListener('touchend', onEnd);

  refresh();
  // The PC's quick tunnel, if it has one: the WebSockets then try the direct road first.
  if (pc.road === 'relay') relay.phoneHost(pc.token).then((info) => {
    ctx.cache.quickUrl = info.quickUrl || '';
    if (alive) setSubtitle(info.online ? '' : '電腦離線（等它連上中繼站）');
  }, () => {});
  const listTimer = setInterval(() => document.visibilityState === 'visible' && refresh(), LIST_EVERY_MS);
  const tickTimer = setInterval(tick, TICK_MS);
  return () => {
    alive = false;
    clearInterval(listTimer);
    clearInterval(tickTimer);
    seen.disconnect();
    view.removeEventListener('touchstart', onStart);
    view.removeEventListener('touchmove', onMove);
    view.removeEventListener('touchend', onEnd);
    for (const t of [...tiles.values(), desk]) if (t.url) URL.revokeObjectURL(t.url);
  };
}

// The thumbnail's width in device pixels, in steps so that tiles share the host's cache entries.
function shotWidth(el) {
  const px = (el.clientWidth || 180) * Math.min(window.devicePixelRatio || 1, 2);
  return Math.min(480, Math.max(120, Math.ceil(px / 120) * 120));
}
