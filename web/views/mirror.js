// Picking further devices that receive the same input as the one watched.
import {h, sheet, showError} from '../ui/dom.js';

export async function openMirrorPicker(ctx, index, current, setIds) {
  let list = ctx.cache.list;
  try {
    const r = await ctx.api.json('/api/list');
    list = r.list || [];
    ctx.cache.list = list;
  } catch (err) {
    if (!list) return showError(err.message);
  }
  const chosen = new Set(current);
  const rows = list.filter((d) => d.i !== index && d.on).map((d) => {
    const box = h('input', {type: 'checkbox', checked: chosen.has(d.i),
                            onchange: () => (box.checked ? chosen.add(d.i) : chosen.delete(d.i))});
    return h('label', {class: 'check-row', data: {index: d.i}}, box, h('span', {}, d.name));
  });
  if (!rows.length) rows.push(h('p', {class: 'hint'}, '沒有其他開著的裝置'));
  sheet('同步操作：輸入也送到這些裝置', [h('div', {class: 'check-list'}, rows),
    {label: '確定', testid: 'mirror-ok', run: () => setIds(list.filter((d) => chosen.has(d.i)).map((d) => d.i))},
    current.length ? {label: '停止同步', run: () => setIds([])} : null]);
}
