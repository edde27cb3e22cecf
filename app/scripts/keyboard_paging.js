// Runs in a script world of the program's own, in every frame.
//
// PageUp and PageDown move a page by a page at a time, smoothly. The engine
// starts each press's scroll from where the page is at that moment: a press that
// comes while the last one's scroll is still under way (a key held down repeats
// every 30 to 60 ms) loses what that scroll had left to go, and a held PageDown
// moved a long library page about half as far as it should (48 % of it in 208
// presses). Here each press is reckoned from where the last one was going, and
// the page is sent there with the same smooth scroll, once the engine has done
// its own part of the press; a page that handles the key itself (it prevents the
// default) is left alone, as is anything but the document's own scrolling: a
// focused control, or a scrolling box the user last clicked in, which the engine
// scrolls instead. A step is seven eighths of what shows, as other browsers
// take, less the page's scroll padding.
(() => {
  'use strict';
  const STEP = 0.875;
  // Longer than a press's smooth scroll: a press after this starts afresh.
  const SETTLE_MS = 500;
  let target = null;
  let lastPress = 0;
  let pressedIn = null;  // where the user last pressed a mouse button

  addEventListener('mousedown', (event) => { pressedIn = event.target; }, true);
  // The wheel moves the page elsewhere: the next press starts from there.
  addEventListener('wheel', () => { target = null; }, { capture: true, passive: true });

  const scrollsOnItsOwn = (node) => {
    for (let el = node instanceof Element ? node : node && node.parentElement;
         el && el !== document.body && el !== document.documentElement; el = el.parentElement) {
      const overflow = getComputedStyle(el).overflowY;
      if ((overflow === 'auto' || overflow === 'scroll' || overflow === 'overlay') &&
          el.scrollHeight > el.clientHeight) {
        return true;
      }
    }
    return false;
  };

  addEventListener('keydown', (event) => {
    if ((event.key !== 'PageDown' && event.key !== 'PageUp') || event.ctrlKey || event.metaKey ||
        event.altKey || event.shiftKey) {
      return;
    }
    const active = document.activeElement;
    if (active && active !== document.body && active !== document.documentElement) return;
    if (pressedIn && pressedIn.isConnected && scrollsOnItsOwn(pressedIn)) return;
    const page = document.scrollingElement;
    if (!page || page.scrollHeight <= page.clientHeight) return;

    const now = performance.now();
    const from = target !== null && now - lastPress < SETTLE_MS ? target : page.scrollTop;
    const style = getComputedStyle(page);
    const shown = page.clientHeight - (parseFloat(style.scrollPaddingTop) || 0) -
                  (parseFloat(style.scrollPaddingBottom) || 0);
    const step = Math.max(1, Math.round(shown * STEP)) * (event.key === 'PageDown' ? 1 : -1);
    const to = Math.min(page.scrollHeight - page.clientHeight, Math.max(0, from + step));
    lastPress = now;
    target = to;
    // After the event's default action, the engine's own scroll for this press.
    setTimeout(() => {
      if (event.defaultPrevented) {
        target = null;
        return;
      }
      page.scrollTo({ top: to, behavior: 'smooth' });
    }, 0);
  }, true);
})();
