// The sound button: the first tap starts the PC's sound (browsers need the tap), later taps mute and unmute it.
// query adds "solo" for an emulator heard alone.
import {h, showError} from '../ui/dom.js';
import {AudioPlayer, audioMissing} from '../audio/player.js';

export function audioSwitch(api, query = {}, label = '聲音') {
  let player = null;
  const btn = h('button', {class: 'chip', testid: 'audio-on', data: {playing: 'false', level: '0', muted: 'false'},
                           attrs: {'aria-pressed': 'false'}, onclick: tap}, '🔈 ' + label);
  async function tap() {
    if (!player) {
      if (audioMissing()) return showError('這個瀏覽器不能播放電腦的聲音：請用 https 連線和新版的瀏覽器。');
      player = new AudioPlayer(() => api.socket('/wsaudio', query), {
        onPlaying: () => { btn.dataset.playing = 'true'; },
        onLevel: (v) => { btn.dataset.level = v.toFixed(3); },
      });
      btn.textContent = '🔊 ' + label;
      btn.classList.add('on');
      btn.setAttribute('aria-pressed', 'true');
      try { await player.start(); } catch (err) { showError('聲音打不開：' + err.message); }
      return;
    }
    const muted = !player.muted;
    player.mute(muted);
    btn.dataset.muted = String(muted);
    btn.textContent = (muted ? '🔇 ' : '🔊 ') + label;
    btn.classList.toggle('on', !muted);
    btn.setAttribute('aria-pressed', String(!muted));
  }
  return {el: btn, stop: () => player && player.stop()};
}
