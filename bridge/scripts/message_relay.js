// Runs in the program's own script world, in the top frame only. Page scripts
// cannot reach this world, the bridge's message handler exists in it alone, and no
// other frame has this script: whatever reaches the handler came from the main
// frame's document. It takes the page bridge's message texts, adds the invoke key
// as the message's first field, and posts them on.
(function () {
  'use strict';
  const keyField = '"__INVOKE_KEY__":' + JSON.stringify(__QUILLORA_INVOKE_KEY__);
  const maxLength = __QUILLORA_MAX_MESSAGE_LENGTH__;
  const handler = window.webkit.messageHandlers[__QUILLORA_HANDLER__];
  const post = handler.postMessage.bind(handler);
  document.addEventListener(__QUILLORA_RELAY_EVENT__, function (event) {
    const text = event.detail;
    if (typeof text !== 'string' || text[0] !== '{') {
      return;
    }
    if (text.length > maxLength) {
      console.error('Quillora: a bridge message is larger than ' + maxLength
        + ' bytes and was not sent.');
      return;
    }
    const rest = text.slice(1);
    post('{' + keyField + (/^\s*\}/.test(rest) ? '' : ',') + rest);
  }, true);
})();
