// Runs in a script world of the program's own, on the connect page only. The
// engine writes local storage to disk some time after the page saves the server
// address, so a program that ends soon after Connect could lose it. This script
// tells the program what the page saved, or that the user cleared it, and the
// program keeps its own copy on disk. At the next start, when local storage has
// lost the address, the copy is put back before the page reads it. The page
// itself does not change.
(() => {
  'use strict';
  const storageKey = __QUILLORA_STORAGE_KEY__;
  const kept = __QUILLORA_KEPT_ADDRESS__;
  const post = (text) => window.webkit.messageHandlers.addressKeeper.postMessage(text);
  const read = () => {
    try {
      return localStorage.getItem(storageKey);
    } catch {
      return null;
    }
  };

  let known = read();
  if (known === null && kept !== null) {
    try {
      localStorage.setItem(storageKey, kept);
      known = kept;
    } catch {
      // Storage is unusable; the page then shows an empty field, as it would.
    }
  }
  if (known !== null && known !== kept) {
    post('saved:' + known);
  }

  // On the way back up from the page's own handlers (on the form and the button):
  // a save (Connect) or a clear has happened by then. Reported at once, before a
  // quit that may follow.
  const check = () => {
    const now = read();
    if (now === known) {
      return;
    }
    if (now === null) {
      post('cleared');
    } else {
      post('saved:' + now);
    }
    known = now;
  };
  for (const type of ['submit', 'click', 'keydown']) {
    window.addEventListener(type, check);
  }
  window.addEventListener('pagehide', check);
})();
