// Runs in a script world of the program's own, apart from the page's scripts:
// tells the program whether a video of the page is playing, so that the screen
// stays on during a film. Media events do not bubble, but a capture listener on
// the document sees them all.
(() => {
  'use strict';
  const post = (text) => window.webkit.messageHandlers[__QUILLORA_HANDLER__].postMessage(text);
  let last = false;
  const check = () => {
    let playing = false;
    for (const video of document.getElementsByTagName('video')) {
      if (!video.paused && !video.ended) {
        playing = true;
        break;
      }
    }
    if (playing !== last) {
      last = playing;
      post(playing ? 'video:1' : 'video:0');
    }
  };
  for (const type of ['playing', 'play', 'pause', 'ended', 'emptied', 'abort', 'error']) {
    document.addEventListener(type, check, true);
  }
  // A playing video taken out of the document pauses without an event the
  // document sees; a slow look now and then catches that.
  setInterval(check, 5000);
})();
