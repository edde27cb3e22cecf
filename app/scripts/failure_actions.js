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
  // Every press starts the quiet second again. A pointer press counts only
  // once the pointer has moved onto the button since the page was shown (a
  // series of clicks on one spot never moves it); a key press, only once Tab
  // has brought the focus to the button since then.
  const QUIET_MS = 1000;
  const trustButton = document.getElementById('trust-certificate');
  const shown = () => document.visibilityState === 'visible' && document.hasFocus();
  let quietSince = shown() ? performance.now() : null;
  let pressCounts = false;
  let pointerOnButton = null;  // unknown until the pointer is seen
  let movedOnto = false;
  let tabbed = false;
  let tabbedOnto = false;
  const restart = () => { quietSince = shown() ? performance.now() : null; };
  window.addEventListener('focus', restart);
  window.addEventListener('blur', restart);
  document.addEventListener('visibilitychange', restart);
  const onButton = (event) => trustButton !== null && trustButton.contains(event.target);
  // Where the pointer was first seen on this page: a move that ends on the
  // button counts only if it comes from off the button or from some way off
  // that spot.
  let firstSeen = null;
  const MOVE_PX = 4;
  const see = (event) => {
    if (firstSeen === null) firstSeen = {x: event.screenX, y: event.screenY};
  };
  window.addEventListener('pointermove', (event) => {
    if (!event.isTrusted) return;
    see(event);
    const now = onButton(event);
    const away = Math.abs(event.screenX - firstSeen.x) >= MOVE_PX ||
                 Math.abs(event.screenY - firstSeen.y) >= MOVE_PX;
    if (now && (pointerOnButton === false || away)) movedOnto = true;
    if (!now) movedOnto = false;
    pointerOnButton = now;
  }, true);
  window.addEventListener('keydown', (event) => {
    // With Shift held the engine names the key "Unidentified"; its code stays 9.
    if (event.isTrusted && (event.key === 'Tab' || event.keyCode === 9)) tabbed = true;
  }, true);
  if (trustButton) {
    trustButton.addEventListener('focus', () => { tabbedOnto = tabbed; });
    trustButton.addEventListener('blur', () => { tabbedOnto = false; });
  }
  const press = (event, reached) => {
    if (!event.isTrusted) return;
    // When the press happened, if the engine says so, or else now.
    const at = Math.min(performance.now(), event.timeStamp > 0 ? event.timeStamp : Infinity);
    pressCounts = reached && !event.repeat && quietSince !== null && at - quietSince >= QUIET_MS;
    quietSince = shown() ? performance.now() : null;
  };
  window.addEventListener('pointerdown', (event) => {
    if (event.isTrusted) see(event);
    if (pointerOnButton === null) pointerOnButton = onButton(event);
    press(event, movedOnto && onButton(event));
  }, true);
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') press(event, tabbedOnto);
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
