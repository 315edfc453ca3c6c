// The game companion for the PC's owner: the game window's state and the add-on's version.
import {h, setBar, showError, showNotice} from '../ui/dom.js';

const EVERY_MS = 3000;
const yesNo = (v) => (v ? '是' : '否');

export function gameView(ctx) {
  const {api, pc, view, go} = ctx;
  setBar({title: '遊戲', subtitle: pc.name, back: () => go('pc=' + encodeURIComponent(pc.id))});
  const state = h('dl', {class: 'facts'});
  const addon = h('dl', {class: 'facts'});
  const install = h('button', {class: 'primary', onclick: doInstall}, '安裝或更新插件');
  view.append(h('section', {class: 'card'}, h('h2', {}, '遊戲視窗'), state),
              h('section', {class: 'card'}, h('h2', {}, 'Fernpost 插件'), addon, install));
  let alive = true, timer = 0;

  const facts = (dl, rows) => dl.replaceChildren(...rows.flatMap(([k, v]) => [h('dt', {}, k), h('dd', {}, v)]));

  async function readState() {
    try {
      const s = await api.json('/api/wowstate');
      if (!alive) return;
      const rows = [['找到遊戲視窗', yesNo(s.ok)], ['插件在畫', yesNo(s.phone)], ['在遊戲裡', yesNo(s.ingame)],
                    ['插件說可以操作', yesNo(s.win)]];
      if (s.cons) rows.push(['狀態格', s.cons.map((c) => (c ? '●' : '○')).join(' ')]);
      facts(state, rows);
    } catch (err) {
      if (alive && err.name !== 'PcGone') facts(state, [['狀態', err.message]]);
    }
    if (alive) timer = setTimeout(readState, EVERY_MS);
  }

  async function readAddon() {
    try {
      const f = await api.json('/api/fnp');
      if (!alive) return;
      const roots = (f.roots || []).map((r) => r.root + '：' + (r.ver || '沒裝')).join('、') || '還沒看過遊戲資料夾';
      const rows = [['最新版', f.latest || '不知道'], ['遊戲資料夾', roots]];
      if (f.pending) rows.push(['等遊戲重新載入', f.pendVer || '是']);
      if (f.err) rows.push(['上次的問題', f.err]);
      facts(addon, rows);
    } catch (err) {
      if (alive && err.name !== 'PcGone') facts(addon, [['狀態', err.message]]);
    }
  }

  async function doInstall() {
    install.disabled = true;
    try {
      const r = await api.post('/api/fnp/install', {}, {});
      if (!r.ok) throw new Error(r.msg || '安裝失敗');
      showNotice(r.changed ? '已更新 ' + r.changed + ' 個遊戲資料夾' : '插件已經是最新版');
      readAddon();
    } catch (err) {
      showError(err.message);
    } finally {
      install.disabled = false;
    }
  }

  readState();
  readAddon();
  return () => { alive = false; clearTimeout(timer); };
}
