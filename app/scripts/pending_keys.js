// Runs in a script world of the program's own, in the top frame of every page.
// Counts the key events the page has handled, so that a quit can wait until the
// keys typed before it have reached the page (see app/pending_keys.h).
// Nothing of it is visible to the page.
(() => {
  'use strict';
  // Under load the engine hands the page a key every 25 ms or so; a count that
  // has not moved for this long means the keys still missing never reach the
  // page (one a shortcut of the window took, say).
  const stallMs = 300;
  let handled = 0;
  let waiters = [];
  // Modifier keys are left out, as the program leaves them out of the keys it
  // passes on (the list is the program's).
  const modifiers = __QUILLORA_MODIFIER_KEYS__;
  const settle = () => {
    waiters = waiters.filter((waiter) => {
      if (handled < waiter.count) {
        return true;
      }
      clearTimeout(waiter.timer);
      waiter.resolve(handled);
      return false;
    });
  };
  const restartTimers = () => {
    for (const waiter of waiters) {
      clearTimeout(waiter.timer);
      waiter.timer = setTimeout(() => {
        waiters = waiters.filter((w) => w !== waiter);
        waiter.resolve(handled);
      }, stallMs);
    }
  };
  const count = (event) => {
    if (!modifiers.includes(event.key)) {
      handled += 1;
      settle();
      restartTimers();
    }
  };
  window.addEventListener('keydown', count, true);
  window.addEventListener('keyup', count, true);
  // Settles with the count once it reaches `count`, or once it stops moving.
  Object.defineProperty(globalThis, 'pendingKeysHandled', {
    value: (count) =>
      new Promise((resolve) => {
        waiters.push({ count, resolve, timer: 0 });
        settle();
        restartTimers();
      }),
  });
})();
