// A device's files: what can be fetched from its Download and Screenshots folders, and sending a file from
// this phone into its Download folder.
import {h, sheet, showError, showNotice, humanSize} from '../ui/dom.js';
import {progressBar} from './progress.js';

export function openFiles(ctx, index) {
  const {api} = ctx;
  const list = h('div', {class: 'file-list'}, h('p', {class: 'hint'}, '讀取中…'));
  const input = h('input', {type: 'file', class: 'hidden-input', testid: 'push-input', onchange: () => {
    const file = input.files[0];
    if (file) push(file);
  }});
  const s = sheet('裝置上的檔案', [list,
    h('button', {class: 'sheet-item', testid: 'push', onclick: () => input.click()}, '從手機傳檔到裝置…'), input]);

  async function load() {
    try {
      const r = await api.json('/api/files', {i: index});
      if (!r.ok) throw new Error(r.msg);
      list.replaceChildren(...(r.files || []).map((f) =>
        h('button', {class: 'file', testid: 'file', data: {name: f.name}, onclick: () => pull(f)},
          h('span', {class: 'file-name'}, f.name), h('span', {class: 'file-meta'}, f.dir + '・' + humanSize(f.size)))));
      if (!r.files || !r.files.length) list.append(h('p', {class: 'hint'}, '下載和截圖資料夾裡沒有檔案'));
    } catch (err) {
      list.replaceChildren(h('p', {class: 'hint'}, err.message));
    }
  }

  async function push(file) {
    const bar = progressBar('傳送 ' + file.name);
    try {
      const r = await api.upload('/api/push', {i: index, name: file.name}, file, bar.set);
      if (!r.ok) throw new Error(r.msg);
      showNotice('已傳到裝置：' + r.path);
      input.value = '';
      load();
    } catch (err) {
      showError(err.message);
    } finally {
      bar.done();
    }
  }

  async function pull(f) {
    const bar = progressBar('下載 ' + f.name);
    try {
      const blob = await api.blob('/api/pull', {i: index, dir: f.dir, name: f.name});
      if (!blob) throw new Error('拿不到這個檔案');
      bar.set(1);
      const url = URL.createObjectURL(blob);
      const a = h('a', {href: url, download: f.name});
      document.body.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    } catch (err) {
      showError(err.message);
    } finally {
      bar.done();
    }
  }

  load();
  return s;
}
