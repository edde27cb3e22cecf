// The labels of the window and web view this page lives in.
(function () {
  'use strict';
  Object.defineProperty(window.__QUILLORA_INTERNALS__, 'metadata', {
    value: Object.freeze({
      currentWindow: Object.freeze({ label: __QUILLORA_WINDOW_LABEL__ }),
      currentWebview: Object.freeze({
        windowLabel: __QUILLORA_WINDOW_LABEL__,
        label: __QUILLORA_WEBVIEW_LABEL__
      })
    })
  });
})();
