// The PCs this phone can reach, the last one opened first.
import {h, setBar, showError} from '../ui/dom.js';
import * as relay from '../ui/relay_api.js';
import {takeAccountPcs} from './getin.js';

const roleNames = {owner: '主人', control: '可以操作', view: '只能看'};

export function pcListView(ctx) {
  const {store, view, go} = ctx;
  let alive = true;
  setBar({title: '我的電腦', tools: [h('button', {class: 'tool', onclick: () => go('add')}, '＋ 加入')]});
  const list = h('div', {class: 'pc-list'});
  view.append(list);

  function draw() {
    list.replaceChildren();
    for (const pc of store.list()) {
      const state = h('span', {class: 'pc-state'});
      const row = h('div', {class: 'pc-row'},
        h('button', {class: 'pc', testid: 'pc', data: {hostId: pc.hostId || pc.id},
                     onclick: () => go('pc=' + encodeURIComponent(pc.id))},
          h('span', {class: 'pc-name'}, pc.name),
          h('span', {class: 'pc-role'}, roleNames[pc.role] || pc.role || ''),
          state,
          pc.exp ? h('span', {class: 'pc-exp'}, '到期：' + new Date(pc.exp).toLocaleString('zh-TW')) : null),
        h('button', {class: 'pc-remove', attrs: {'aria-label': '從這支手機移除 ' + pc.name},
                     onclick: () => { if (confirm('從這支手機移除「' + pc.name + '」？')) { store.remove(pc.id); draw(); } }},
          '移除'));
      list.append(row);
      if (pc.road === 'relay') {
        relay.phoneHost(pc.token).then((info) => {
          if (!alive) return;
          state.textContent = info.online ? '在線上' : '離線';
          state.classList.toggle('online', !!info.online);
        }, (err) => {
          if (!alive) return;
          if (err.status === 401) {
            store.remove(pc.id);
            showError(pc.name + '：' + err.message);
            draw();
          } else state.textContent = '';
        });
      }
    }
    if (!store.list().length) go('add');
  }

  draw();
  const session = store.session();
  if (session) {
    view.append(h('button', {class: 'secondary', onclick: async () => {
      try {
        await takeAccountPcs(store, session, store.phoneName() || '我的手機');
        draw();
      } catch (err) {
        if (err.status === 401) store.setSession('');
        showError(err.message);
      }
    }}, '重新讀取帳號的電腦'));
  }
  return () => { alive = false; };
}
