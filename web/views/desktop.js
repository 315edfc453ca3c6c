// The PC's own screen. For now the phone sees snapshots of the whole desktop, refreshed while shown.
import {h, setBar, showError} from '../ui/dom.js';

const EVERY_MS = 2000;

export function desktopView(ctx) {
  const {api, pc, view, go} = ctx;
  setBar({title: '電腦桌面', subtitle: pc.name, back: () => go('pc=' + encodeURIComponent(pc.id))});
  const img = h('img', {class: 'desk-shot', alt: '電腦桌面的畫面'});
  const note = h('p', {class: 'hint'}, '桌面快照，每 2 秒更新一次。');
  view.append(h('div', {class: 'desk-view'}, img, note));
  let alive = true, url = '', timer = 0;
  async function next() {
    try {
      const blob = await api.blob('/deskshot');
      if (!alive) return;
      if (blob) {
        const fresh = URL.createObjectURL(blob);
        img.onload = () => { if (url) URL.revokeObjectURL(url); url = fresh; };
        img.src = fresh;
      }
    } catch (err) {
      if (alive && err.name !== 'PcGone') showError(err.message);
    }
    if (alive) timer = setTimeout(next, EVERY_MS);
  }
  next();
  return () => { alive = false; clearTimeout(timer); if (url) URL.revokeObjectURL(url); };
}
