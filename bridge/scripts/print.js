// Printing goes through the shell.
Object.defineProperty(window, 'print', {
  value: function () {
    return window.__QUILLORA_INTERNALS__.invoke('plugin:webview|print');
  },
  writable: true,
  configurable: true
});
