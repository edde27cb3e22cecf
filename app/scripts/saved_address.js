// Runs in a script world of the program's own, on the connect page only. The
// engine writes local storage to disk some time after the page saves the server
// address, and can lose it (a full disk), so a program that ends soon after
// Connect could lose the address or bring back an older one. This script tells
// the program what the page saved, or that the user cleared it, and the program
// keeps its own copy on disk, written at once. At the next start, the copy is put
// into local storage before the page reads it wherever the two differ. The page
// itself does not change.
(() => {
  'use strict';
  const storageKey = __QUILLORA_STORAGE_KEY__;
  // The address last saved, '' once the user cleared it, or null with no copy.
  const kept = __QUILLORA_KEPT_ADDRESS__;
  const post = (text) => window.webkit.messageHandlers[__QUILLORA_HANDLER__].postMessage(text);
  const read = () => {
    try {
      return localStorage.getItem(storageKey);
    } catch {
      return null;
    }
  };

  if (kept !== null && read() !== (kept === '' ? null : kept)) {
    try {
      if (kept === '') {
        localStorage.removeItem(storageKey);
      } else {
        localStorage.setItem(storageKey, kept);
      }
    } catch {
      // Storage is unusable; the page then shows an empty field, as it would.
    }
  }
  let known = read();
  if (kept === null && known !== null) {
    post('saved:' + known);
  }

  // What the page saves for the typed text: the URL parser's form of it.
  const typedAddress = () => {
    try {
      return new URL(document.getElementById('server-address').value.trim()).href;
    } catch {
      return null;
    }
  };

  // On the way back up from the page's own handlers (on the form and the button):
  // a save (Connect) or a clear has happened by then. Reported at once, before a
  // quit that may follow. Only the page's own Clear clears: storage that reads
  // empty at any other moment was lost by the engine, and the copy stays.
  const check = (event) => {
    const now = read();
    if (now !== known && now !== null) {
      post('saved:' + now);
      known = now;
    } else if (now !== known && event.type === 'click' && event.target &&
               event.target.id === 'clear-address') {
      post('cleared');
      known = null;
    }
    // The page took the typed address (it saved just that) and is on its way
    // there: the program watches that load, which the engine may drop unreported.
    if (event.type === 'submit' && now !== null && now === typedAddress()) {
      post('connect:' + now);
    }
  };
  for (const type of ['submit', 'click', 'keydown']) {
    window.addEventListener(type, check);
  }
  window.addEventListener('pagehide', check);
})();
