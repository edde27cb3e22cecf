// Runs in a script world of the program's own, in the top frame of every page.
//
// A link to something the engine cannot show (mail, a torrent, a game) used to
// replace the server's page with the program's failure page. The program now
// keeps the page where it is for any such navigation, and this script tells it
// of the user's own click on such a link, so that the program can hand the
// address to the desktop. Only a real click counts (a script's click() is no
// user's), only once the page has had its say (a link the page handles itself,
// by preventing the default, is left to it), and only in the top frame: no frame
// and no script can send an address to the desktop.
(() => {
  'use strict';
  const SHOWN = /^(https?|about|data|blob|quillora):/i;
  const post = (text) => window.webkit.messageHandlers[__QUILLORA_HANDLER__].postMessage(text);
  const linkOf = (event) => {
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
        return node.href ? node : null;
      }
    }
    return null;
  };
  addEventListener('click', (event) => {
    if (!event.isTrusted || event.button !== 0) return;
    const link = linkOf(event);
    if (!link || SHOWN.test(link.href)) return;
    const href = link.href;
    // After every listener of the page has run.
    setTimeout(() => {
      if (!event.defaultPrevented) post(href);
    }, 0);
  }, true);
})();
