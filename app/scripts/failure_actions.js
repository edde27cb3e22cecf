// Runs in a script world of the program's own, in the top frame of every page,
// and does something only on the program's failure page (the one whose <main>
// carries a token). It tells the program of the user's clicks on "Try again" and
// "Trust this certificate", with the page's token. No page can reach the message
// handler of this world, and a script's click() is no user's click.
(() => {
  'use strict';
  const main = document.querySelector('main[data-failure-token]');
  if (!main) {
    return;
  }
  const token = main.dataset.failureToken;
  const post = (text) => window.webkit.messageHandlers.quilloraFailurePage.postMessage(text);
  const onClick = (id, message) => {
    const button = document.getElementById(id);
    if (button) {
      button.addEventListener('click', (event) => {
        if (event.isTrusted) {
          post(message(button));
        }
      });
    }
  };
  onClick('try-again', () => 'try-again ' + token);
  onClick('trust-certificate', (button) => 'trust ' + token + ' ' + button.dataset.fingerprint);
})();
