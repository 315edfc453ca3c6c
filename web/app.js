// The entry: picks the screen from the address and swaps screens as the person moves around.
import {PcStore} from './lib/pcs.js';
import {$, clear, showError, clearError} from './ui/dom.js';
import {PcApi} from './ui/pc_api.js';
import {getInView} from './views/getin.js';
import {pcListView} from './views/pcs.js';
import {wallView} from './views/wall.js';
import {deviceView} from './views/device.js';
import {desktopView} from './views/desktop.js';
import {gameView} from './views/game.js';

const store = new PcStore(window.localStorage);
// Served by the host itself ("/app/"): the PC is this origin, reached without the relay.
const onHost = window.location.pathname.startsWith('/app/');
let bindCode = '';
let dispose = null;
// What screens of one PC share while the app runs (its last device list).
const pcCaches = new Map();

if (onHost && !store.get('local')) {
  store.put({id: 'local', name: '這台電腦', road: 'local', hostId: '', token: '', role: 'owner', exp: 0});
}

// "#bind=CODE" from the PC's tray: sign in, then bind the PC. The code leaves the address bar at once.
{
  const m = window.location.hash.match(/bind=([^&]+)/);
  if (m) {
    bindCode = decodeURIComponent(m[1]);
    history.replaceState(null, '', window.location.pathname + '#signin');
  }
}

function parseHash() {
  const params = new URLSearchParams(window.location.hash.slice(1));
  return {pc: params.get('pc'), dev: params.get('dev'), desk: params.has('desk'), game: params.has('game'),
          signin: params.has('signin'), add: params.has('add')};
}

export function go(hash) {
  // "" and "#" are the same address: setting one while on the other fires no hashchange.
  if ((window.location.hash || '#') === '#' + hash) render();
  else window.location.hash = hash;
}

function dropPc(pc, msg) {
  store.remove(pc.id);
  showError(pc.name + '：' + msg);
  go('');
}

function render() {
  if (dispose) dispose();
  dispose = null;
  const view = clear($('#view'));
  const route = parseHash();
  const ctx = {store, go, onHost, view, bindCode, takeBindCode: () => { const c = bindCode; bindCode = ''; return c; }};
  if (route.pc) {
    const pc = store.get(route.pc);
    if (!pc) return go('');
    store.opened(pc.id);
    ctx.pc = pc;
    if (!pcCaches.has(pc.id)) pcCaches.set(pc.id, {});
    ctx.cache = pcCaches.get(pc.id);
    ctx.api = new PcApi(pc, {onGone: dropPc, cache: ctx.cache});
    if (route.dev !== null) dispose = deviceView(ctx, Number(route.dev));
    else if (route.desk) dispose = desktopView(ctx);
    else if (route.game) dispose = gameView(ctx);
    else dispose = wallView(ctx);
    return;
  }
  if (route.signin || route.add || bindCode) return void (dispose = getInView(ctx));
  const pcs = store.list();
  if (onHost && pcs.length) return go('pc=' + encodeURIComponent(pcs.find((p) => p.road === 'local').id));
  if (!pcs.length) return void (dispose = getInView(ctx));
  dispose = pcListView(ctx);
}

window.addEventListener('hashchange', () => { clearError(); render(); });

// The last PC opened comes back first: a phone that has one lands on its wall.
{
  const route = parseHash();
  const last = store.list()[0];
  if (!route.pc && !route.signin && !route.add && !bindCode && last && !onHost) {
    history.replaceState(null, '', window.location.pathname + '#');
    history.pushState(null, '', window.location.pathname + '#pc=' + encodeURIComponent(last.id));
  }
}
render();

if ('serviceWorker' in navigator && window.isSecureContext) {
  navigator.serviceWorker.register('sw.js').catch(() => { /* the app works without it */ });
}
