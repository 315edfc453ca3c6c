// Keeps the phone's screen on while a picture is watched (Wake Lock, where the browser has it).
export function keepAwake() {
  let lock = null;
  let released = false;
  const take = async () => {
    if (released || document.visibilityState !== 'visible' || !navigator.wakeLock) return;
    try { lock = await navigator.wakeLock.request('screen'); } catch { lock = null; }
  };
  // The browser lets go of the lock when the page is hidden: take it again on return.
  const onVisible = () => { if (!lock || lock.released) take(); };
  document.addEventListener('visibilitychange', onVisible);
  take();
  return {
    release() {
      released = true;
      document.removeEventListener('visibilitychange', onVisible);
      if (lock) lock.release().catch(() => {});
    },
  };
}
