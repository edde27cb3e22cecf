// Runs in a script world of the program's own, in the top frame of every page.
// Counts the key events the page has handled, so that a quit can wait until the
// keys typed before it have reached the page (see platform/gtk_pending_input.h).
// Nothing of it is visible to the page.
(() => {
  'use strict';
  let handled = 0;
  // Modifier keys are left out, as the program leaves them out of the keys it
  // passes on.
  const modifiers = ['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'Super', 'Hyper', 'CapsLock'];
  const count = (event) => {
    if (!modifiers.includes(event.key)) {
      handled += 1;
    }
  };
  window.addEventListener('keydown', count, true);
  window.addEventListener('keyup', count, true);
  Object.defineProperty(globalThis, 'keysHandled', { get: () => handled });
})();
