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
  const post = (text) => window.webkit.messageHandlers[__QUILLORA_HANDLER__].postMessage(text);

  // Trust is given only by a press the user began on this page, after it had
  // been shown and focused, with no press on it, for a second: a page can lure
  // a series of clicks to where the trust button will appear and then leave for
  // a self-signed server, and a later click of the series would land on it.
  // Every press starts the quiet second again, so a series never trusts.
  const QUIET_MS = 1000;
  const shown = () => document.visibilityState === 'visible' && document.hasFocus();
  let quietSince = shown() ? performance.now() : null;
  let pressCounts = false;
  const restart = () => { quietSince = shown() ? performance.now() : null; };
  window.addEventListener('focus', restart);
  window.addEventListener('blur', restart);
  document.addEventListener('visibilitychange', restart);
  const press = (event) => {
    if (!event.isTrusted) return;
    // When the press happened, if the engine says so, or else now.
    const at = Math.min(performance.now(), event.timeStamp > 0 ? event.timeStamp : Infinity);
    pressCounts = !event.repeat && quietSince !== null && at - quietSince >= QUIET_MS;
    quietSince = shown() ? performance.now() : null;
  };
  window.addEventListener('pointerdown', press, true);
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') press(event);
  }, true);

  const onClick = (id, message, deliberate) => {
    const button = document.getElementById(id);
    if (button) {
      button.addEventListener('click', (event) => {
        if (event.isTrusted && (!deliberate || pressCounts)) {
          post(message(button));
        }
        pressCounts = false;
      });
    }
  };
  onClick('try-again', () => 'try-again ' + token, false);
  onClick('trust-certificate',
          (button) => 'trust ' + token + ' ' + button.dataset.fingerprint, true);
})();
