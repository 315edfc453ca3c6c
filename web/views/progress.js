// A progress bar for a transfer, shown above the page until it is done.
import {h, $} from '../ui/dom.js';

export function progressBar(label) {
  const fill = h('div', {class: 'progress-fill'});
  const text = h('span', {class: 'progress-text'}, label);
  const el = h('div', {class: 'progress', testid: 'progress', data: {value: 0}, attrs: {role: 'progressbar'}},
               text, h('div', {class: 'progress-track'}, fill));
  $('#messages').append(el);
  return {
    set(v) {
      el.dataset.value = String(v);
      fill.style.width = Math.round(v * 100) + '%';
      text.textContent = label + '　' + Math.round(v * 100) + '%';
    },
    // Stays a moment at its end so the person sees it finish.
    done() { setTimeout(() => el.remove(), 1500); },
  };
}
