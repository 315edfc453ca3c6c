// Building the page. Texts that come from elsewhere (device, PC, phone, file names, error texts) only ever go in
// as text nodes, never as HTML.

// h('button', {class: 'x', testid: 'key-back', onclick: fn, data: {index: 3}, attrs: {type: 'button'}}, 'text', el)
export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') el.className = value;
    else if (key === 'testid') el.dataset.testid = value;
    else if (key === 'data') for (const [k, v] of Object.entries(value)) el.dataset[k] = String(v);
    else if (key === 'attrs') for (const [k, v] of Object.entries(value)) el.setAttribute(k, String(v));
    else if (key.startsWith('on')) el.addEventListener(key.slice(2), value);
    else el[key] = value;
  }
  append(el, children);
  return el;
}

export function append(el, children) {
  for (const child of children.flat()) {
    if (child === undefined || child === null || child === false) continue;
    el.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return el;
}

export function clear(el) {
  while (el.firstChild) el.firstChild.remove();
  return el;
}

export const $ = (sel, root = document) => root.querySelector(sel);

// One shown message of each kind at a time: a new one replaces the old.
const shown = {};

function show(kind, text, ms) {
  const box = $('#messages');
  if (shown[kind]) shown[kind].remove();
  const el = h('div', {class: 'msg msg-' + kind, attrs: {role: kind === 'error' ? 'alert' : 'status'}},
               h('span', {class: 'msg-text', testid: kind}, text),
               h('button', {class: 'msg-close', attrs: {'aria-label': '關閉'}, onclick: () => hide(kind)}, '×'));
  box.append(el);
  shown[kind] = el;
  clearTimeout(el.timer);
  if (ms) el.timer = setTimeout(() => shown[kind] === el && hide(kind), ms);
}

function hide(kind) {
  if (shown[kind]) shown[kind].remove();
  shown[kind] = null;
}

export const showError = (text) => show('error', text, 0);
export const clearError = () => hide('error');
export const showNotice = (text) => show('notice', text, 5000);

// The header of the current screen.
export function setBar({title, subtitle = '', back = null, tools = []}) {
  $('#title').textContent = title;
  $('#subtitle').textContent = subtitle;
  const backBtn = $('.bar-back');
  backBtn.hidden = !back;
  backBtn.onclick = back;
  append(clear($('#bar-tools')), tools);
}

export function setSubtitle(text) {
  $('#subtitle').textContent = text;
}

export function humanSize(n) {
  if (n < 1024) return n + ' B';
  if (n < 1048576) return (n / 1024).toFixed(1) + ' KB';
  if (n < 1073741824) return (n / 1048576).toFixed(1) + ' MB';
  return (n / 1073741824).toFixed(2) + ' GB';
}

// A bottom sheet of buttons; resolves when it closes.
export function sheet(title, items) {
  const back = h('div', {class: 'sheet-back'});
  const box = h('div', {class: 'sheet', attrs: {role: 'dialog', 'aria-label': title}}, h('h3', {}, title));
  const close = () => back.remove();
  for (const item of items) {
    if (!item) continue;
    if (item instanceof Node) { box.append(item); continue; }
    box.append(h('button', {class: 'sheet-item' + (item.danger ? ' danger' : ''), testid: item.testid,
                            onclick: () => { close(); item.run(); }}, item.label));
  }
  box.append(h('button', {class: 'sheet-item cancel', onclick: close}, '取消'));
  back.addEventListener('click', (e) => { if (e.target === back) close(); });
  back.append(box);
  document.body.append(back);
  return {close, box};
}
