// The PC's keyboard: sticky modifier keys (tap Ctrl, then a key or a letter typed), special keys, common
// combinations, and text typed as text.
import {h} from '../ui/dom.js';

const MODS = [['ctrl', 'Ctrl'], ['alt', 'Alt'], ['shift', 'Shift'], ['win', 'Win']];
const SPECIAL = [['esc', 'Esc'], ['tab', 'Tab'], ['enter', 'Enter'], ['back', '⌫'], ['del', 'Del'], ['left', '←'],
                 ['up', '↑'], ['down', '↓'], ['right', '→'], ['home', 'Home'], ['end', 'End'], ['pgup', 'PgUp'],
                 ['pgdn', 'PgDn'], ['f1', 'F1'], ['f2', 'F2'], ['f4', 'F4'], ['f5', 'F5'], ['f11', 'F11'], ['f12', 'F12']];
const COMBOS = [[['ctrl', 'c'], '複製'], [['ctrl', 'v'], '貼上'], [['ctrl', 'x'], '剪下'], [['ctrl', 'z'], '復原'],
                [['ctrl', 'a'], '全選'], [['ctrl', 's'], '存檔'], [['alt', 'tab'], '切換視窗'], [['win', 'd'], '顯示桌面'],
                [['alt', 'f4'], '關閉視窗'], [['ctrl', 'shift', 'esc'], '工作管理員']];

export function deskKeyboard(send) {
  const held = new Set();
  const modButtons = new Map();
  const toggle = (name) => {
    if (held.has(name)) held.delete(name); else held.add(name);
    modButtons.get(name).classList.toggle('on', held.has(name));
    modButtons.get(name).setAttribute('aria-pressed', String(held.has(name)));
  };
  const release = () => { for (const name of [...held]) toggle(name); };
  // A key with the modifiers that are on, as one combination; the modifiers are used up.
  const press = (key) => {
    send({t: 'combo', keys: [...held, key]});
    release();
  };

  const input = h('input', {class: 'field text-input', testid: 'text-input',
                            attrs: {placeholder: '打字送到電腦', autocomplete: 'off', autocapitalize: 'off', enterkeyhint: 'send'}});
  const sendText = () => {
    const text = input.value;
    input.value = '';
    if (!text) return;
    // With a modifier on, one character is a shortcut (Ctrl + c), not text.
    if (held.size && [...text].length === 1) return press(text.toLowerCase());
    send({t: 'text', text});
  };
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); sendText(); press('enter'); }
    else if (e.key === 'Backspace' && !input.value) press('back');
  });

  // The key rows show on demand: on a phone the picture needs the room.
  const rows = h('div', {class: 'keyrows', hidden: true},
    h('div', {class: 'keyrow'}, MODS.map(([name, label]) => {
      const b = h('button', {class: 'chip mod', testid: 'mod-' + name, attrs: {'aria-pressed': 'false'}, onclick: () => toggle(name)}, label);
      modButtons.set(name, b);
      return b;
    }), SPECIAL.map(([name, label]) => h('button', {class: 'chip', testid: 'pckey-' + name, onclick: () => press(name)}, label))),
    h('div', {class: 'keyrow'}, COMBOS.map(([keys, label]) =>
      h('button', {class: 'chip', testid: 'combo-' + keys.join('-'), onclick: () => { release(); send({t: 'combo', keys}); }}, label))));
  const el = h('div', {class: 'desk-keys'}, rows,
    h('div', {class: 'textbar'}, input, h('button', {class: 'primary small', testid: 'text-send', onclick: sendText}, '送出')));
  return {el, rows, release};
}
