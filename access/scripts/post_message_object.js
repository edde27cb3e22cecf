// The one way page code reaches the "ipc" message handler: captured now, before any
// page script can replace what it calls.
(function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  const post = handler ? handler.postMessage.bind(handler) : function () {};
  Object.defineProperty(window, '__QUILLORA_POST_MESSAGE__', {
    value: Object.freeze({
      postMessage: function (message) {
        post(String(message));
      }
    })
  });
})();
