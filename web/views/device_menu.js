// A tile's menu: the emulator's power, its toolbar actions and installing an app package.
import {h, sheet, showError, showNotice} from '../ui/dom.js';
import {progressBar} from './progress.js';

const isMuMu = (i) => i >= 300 && i <= 399;
const isPhone = (d) => d.phone || (d.i >= 100 && d.i <= 199);

export function openDeviceMenu(ctx, d, refresh) {
  const {api} = ctx;
  const power = (op, label) => ({label, testid: 'power-' + op, run: async () => {
    try {
      const r = await api.post('/api/power', {}, {i: d.i, op});
      if (!r.ok) return showError(r.msg);
      showNotice(d.name + '：' + label + '的指令已送出');
      setTimeout(refresh, 1500);
    } catch (err) { showError(err.message); }
  }});
  const act = (act, label, extra = {}, done = () => label + '：完成') => ({label, testid: 'act-' + act, run: async () => {
    try {
      const r = await api.post('/api/emuact', {}, {i: d.i, act, ...extra});
      if (!r.ok) return showError(r.msg);
      showNotice(d.name + '：' + done(r));
    } catch (err) { showError(err.message); }
  }});

  const apkInput = h('input', {type: 'file', class: 'hidden-input', testid: 'apk-input', accept: '.apk,application/vnd.android.package-archive',
                               onchange: () => apkInput.files[0] && installApk(ctx, d, apkInput.files[0])});
  const items = [];
  if (!isPhone(d)) {
    items.push(power('on', '開機'), power('off', '關機'), {...power('reboot', '重新開機'), label: '重新開機（順便打開 ADB）'});
  }
  items.push(act('clean', '清理背景 App', {}, (r) => '關了 ' + r.n + ' 個 App'));
  if (!isMuMu(d.i) && !isPhone(d)) {
    items.push(act('shake', '搖一搖'));
    items.push({label: '設定定位…', testid: 'act-locate', run: () => askLocation(ctx, d)});
  }
  items.push({label: '穩定模式（軟體編碼）…', testid: 'act-sw', run: () => softwareEncoder(ctx, d)});
  items.push({label: '安裝 APK…', testid: 'apk', run: () => apkInput.click()});
  const {box} = sheet(d.name, items);
  box.append(apkInput);
  // The input must stay in the page while the picker is open, after the sheet closed.
  document.body.append(apkInput);
}

async function installApk(ctx, d, file) {
  const bar = progressBar('安裝 ' + file.name);
  try {
    const r = await ctx.api.upload('/api/apk', {i: d.i, name: file.name}, file, bar.set);
    if (!r.ok) throw new Error(r.msg);
    showNotice(d.name + '：已安裝 ' + file.name);
  } catch (err) {
    showError(err.message);
  } finally {
    bar.done();
  }
}

function askLocation(ctx, d) {
  const lat = h('input', {class: 'field', attrs: {inputmode: 'decimal', placeholder: '緯度，例如 25.033'}});
  const lng = h('input', {class: 'field', attrs: {inputmode: 'decimal', placeholder: '經度，例如 121.565'}});
  const s = sheet('設定定位', [lat, lng, {label: '送出', run: async () => {
    try {
      const r = await ctx.api.post('/api/emuact', {}, {i: d.i, act: 'locate', lat: Number(lat.value), lng: Number(lng.value)});
      if (!r.ok) return showError(r.msg);
      showNotice(d.name + '：定位已設定');
    } catch (err) { showError(err.message); }
  }}]);
  lat.focus();
  return s;
}

async function softwareEncoder(ctx, d) {
  try {
    const r = await ctx.api.post('/api/emuact', {}, {i: d.i, act: 'swget'});
    if (!r.ok) return showError(r.msg);
    sheet('穩定模式：' + (r.on ? '開著' : '關著'), [
      {label: r.on ? '關掉穩定模式' : '打開穩定模式（畫面壞掉時用）', run: async () => {
        const set = await ctx.api.post('/api/emuact', {}, {i: d.i, act: r.on ? 'swoff' : 'swon'});
        if (!set.ok) return showError(set.msg);
        showNotice(d.name + '：穩定模式' + (r.on ? '已關' : '已開'));
      }}]);
  } catch (err) { showError(err.message); }
}
