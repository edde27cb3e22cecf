// Carries bridge messages to the native side: as POST requests to the command
// scheme while that works, then, after the first request that fails outright, over
// the "ipc" message handler for the rest of the page's life. The invoke key and the
// functions used to send it are captured in this closure, so that page code can
// neither read the key nor intercept it by replacing fetch or JSON.stringify.
(function () {
  'use strict';
  const invokeKey = __QUILLORA_INVOKE_KEY__;
  const platformName = __QUILLORA_PLATFORM__;
  const channelFetchCommand = __QUILLORA_CHANNEL_FETCH_COMMAND__;
  __QUILLORA_PREPARE_MESSAGE_FN__

  const internals = window.__QUILLORA_INTERNALS__;
  const postMessageObject = window.__QUILLORA_POST_MESSAGE__;
  const nativeFetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const warn = console.warn.bind(console);
  const serializeHook = '__QUILLORA_TO_IPC__';
  let useCommandScheme = true;

  // JSON form of a payload: maps as objects, bytes as arrays of numbers, and an
  // object with the serialization hook as whatever the hook gives.
  function toJson(key, value) {
    if (value && typeof value === 'object' && typeof value[serializeHook] === 'function') {
      return value[serializeHook]();
    }
    if (value instanceof Map) {
      return Object.fromEntries(value);
    }
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value));
    }
    if (ArrayBuffer.isView(value)) {
      return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
    }
    return value;
  }

  function sendOverPostMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    const body = stringify({
      cmd: cmd,
      callback: callback,
      error: error,
      payload: payload === undefined ? null : payload,
      options: Object.assign({}, options, { customProtocolIpcBlocked: !useCommandScheme }),
      __INVOKE_KEY__: invokeKey
    }, toJson);
    postMessageObject.postMessage(body);
  }

  function sendOverCommandScheme(message) {
    const { cmd, callback, error, payload, options } = message;
    const prepared = prepareMessage(payload, toJson);
    const headers = Object.assign({}, options && options.headers, {
      'Content-Type': prepared.contentType,
      'Ipc-Callback': String(callback),
      'Ipc-Error': String(error),
      'Ipc-Invoke-Key': invokeKey
    });
    nativeFetch('ipc://localhost/' + encode(cmd), {
      method: 'POST',
      body: prepared.data,
      headers: headers
    }).then(function (response) {
      const id = response.headers.get('Ipc-Response') === 'ok' ? callback : error;
      const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
      const body = type === 'application/json' ? response.json()
        : type === 'text/plain' ? response.text()
        : response.arrayBuffer();
      return body.then(function (value) {
        internals.runCallback(id, value);
      });
    }, function (reason) {
      warn('Quillora: the command scheme failed (' + reason + '); '
        + 'using the message handler from now on.');
      useCommandScheme = false;
      sendOverPostMessage(message);
    });
  }

  Object.defineProperty(internals, 'postMessage', {
    value: function (message) {
      if (useCommandScheme) {
        sendOverCommandScheme(message);
      } else {
        sendOverPostMessage(message);
      }
    }
  });
  Object.defineProperty(internals, 'platform', { value: platformName });
  Object.defineProperty(internals, 'channelFetchCommand', { value: channelFetchCommand });
})();
