// Getting in: pair with a share code from the PC, or sign in with the relay account (and bind a PC whose
// owner code came in the address).
import {h, append, setBar, showError, showNotice, clearError} from '../ui/dom.js';
import * as relay from '../ui/relay_api.js';

export function getInView(ctx) {
  const {store, view, go} = ctx;
  const bindCode = ctx.takeBindCode();
  const hasPcs = store.list().length > 0;
  setBar({title: bindCode ? '綁定這台電腦' : '連上你的電腦', back: hasPcs ? () => go('') : null});

  if (ctx.onHost) {
    view.append(h('section', {class: 'card'}, h('p', {}, '這個網頁由電腦本身提供，不需要配對。'),
                  h('button', {class: 'primary', onclick: () => go('')}, '打開這台電腦')));
    return null;
  }

  const nameInput = h('input', {class: 'field', value: store.phoneName() || '我的手機', maxLength: 40,
                                attrs: {'aria-label': '這支手機的名字', autocomplete: 'off'}});
  const codeInput = h('input', {class: 'field code', testid: 'pair-code', maxLength: 12,
                                attrs: {autocomplete: 'one-time-code', autocapitalize: 'characters', spellcheck: 'false', placeholder: '分享碼',
                                        'aria-label': '分享碼'}});
  const pairBtn = h('button', {class: 'primary', testid: 'pair-submit', attrs: {type: 'submit'}}, '配對');
  const account = h('input', {class: 'field', testid: 'signin-account',
                              attrs: {autocomplete: 'username', placeholder: '帳號', 'aria-label': '帳號'}});
  const password = h('input', {class: 'field', testid: 'signin-password', type: 'password',
                               attrs: {autocomplete: 'current-password', placeholder: '密碼', 'aria-label': '密碼'}});
  const signInBtn = h('button', {class: 'primary', testid: 'signin-submit', attrs: {type: 'submit'}}, '登入');

  const busy = (btn, on) => { btn.disabled = on; btn.classList.toggle('busy', on); };

  async function doPair(e) {
    e.preventDefault();
    clearError();
    const code = codeInput.value.trim();
    if (!code) return showError('請輸入電腦上顯示的分享碼');
    const name = nameInput.value.trim() || '我的手機';
    store.setPhoneName(name);
    busy(pairBtn, true);
    try {
      const pc = relay.pcFrom(await relay.pair(code, name, store.deviceId()));
      store.put(pc);
      showNotice('已配對：' + pc.name);
      go('pc=' + encodeURIComponent(pc.id));
    } catch (err) {
      showError(err.message);
    } finally {
      busy(pairBtn, false);
    }
  }

  async function doSignIn(e) {
    e.preventDefault();
    clearError();
    if (!account.value.trim() || !password.value) return showError('請輸入帳號和密碼');
    busy(signInBtn, true);
    try {
      const {session} = await relay.signIn(account.value.trim(), password.value);
      store.setSession(session);
      let bound = '';
      if (bindCode) bound = (await relay.bind(session, bindCode)).hostName || '電腦';
      const count = await takeAccountPcs(store, session, nameInput.value.trim() || '我的手機');
      if (bound) showNotice('已綁定：' + bound);
      else showNotice(count ? '已登入，帳號有 ' + count + ' 台電腦' : '已登入，這個帳號還沒有電腦');
      go('');
    } catch (err) {
      showError(err.message);
    } finally {
      busy(signInBtn, false);
    }
  }

  append(view, [
    bindCode ? h('p', {class: 'hint'}, '登入後，這台電腦會綁定到你的帳號。') : null,
    h('form', {class: 'card', onsubmit: doPair},
      h('h2', {}, '用分享碼配對'),
      h('p', {class: 'hint'}, '在電腦上打開 Corvane 的「手機管理」，按「可以操作」或「只能看」，把顯示的分享碼輸入這裡。'),
      codeInput, nameInput, pairBtn),
    h('form', {class: 'card', onsubmit: doSignIn},
      h('h2', {}, '用帳號登入'),
      h('p', {class: 'hint'}, '電腦已綁定你的帳號時，登入就能看到你所有的電腦。'),
      account, password, signInBtn)]);
  return null;
}

// An owner token for every PC of the account; gives how many PCs it has.
export async function takeAccountPcs(store, session, phoneName) {
  const {hosts} = await relay.accountHosts(session);
  for (const host of hosts || []) {
    const reply = await relay.ownerPhone(session, host.hostId, phoneName, store.deviceId());
    const known = store.get(host.hostId);
    store.put({...relay.pcFrom(reply), opened: known ? known.opened : 0});
  }
  return (hosts || []).length;
}
