// The clipboard both ways, for a device and for the PC alike: where names the other side ("裝置", "電腦");
// set(text, paste) and get() send that side's messages.
import {h, sheet, showError, showNotice} from '../ui/dom.js';

export function clipboardSheet(where, {set, get}) {
  const area = h('textarea', {class: 'field', rows: 3, attrs: {placeholder: '要貼到' + where + '的文字'}});
  navigator.clipboard?.readText?.().then((t) => { if (!area.value) area.value = t; }, () => {});
  sheet('剪貼簿', [area,
    {label: '貼到' + where, run: () => set(area.value, true)},
    {label: '只放進' + where + '的剪貼簿', run: () => set(area.value, false)},
    {label: '讀取' + where + '的剪貼簿', run: get}]);
}

// What the other side's clipboard holds, with a way to copy it onto this phone.
export function showClipboard(where, text) {
  const shown = h('textarea', {class: 'field', rows: 3, readOnly: true, value: text});
  sheet(where + '的剪貼簿', [shown, {label: '複製到這支手機', run: () =>
    navigator.clipboard?.writeText(text).then(() => showNotice('已複製'),
                                               () => showError('這個瀏覽器不讓網頁寫入剪貼簿，請長按上面的文字複製'))}]);
}
