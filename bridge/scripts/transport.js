// Carries bridge messages to the native side: as POST requests to the command
// scheme while that works, then, after the first request that fails on the way
// (not one the page's own arguments made invalid), over the "ipc" message handler
// for the rest of the page's life.
//
// The invoke key lives in this closure. Page scripts run after this one and may
// replace any global, prototype method, getter or setter, so everything the key
// passes through is captured now, and the objects that hold it have no prototype
// and get only plain assignments: no code the page defines ever runs with the key
// within reach. Messages sent over the message handler do not carry it from here
// at all: the relay in the program's own script world adds it.
(function () {
  'use strict';
  const invokeKey = __QUILLORA_INVOKE_KEY__;
  const platformName = __QUILLORA_PLATFORM__;
  const channelFetchCommand = __QUILLORA_CHANNEL_FETCH_COMMAND__;
  __QUILLORA_PREPARE_MESSAGE_FN__

  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const internals = window.__QUILLORA_INTERNALS__;
  const postMessageObject = window.__QUILLORA_POST_MESSAGE__;
  const nativeFetch = window.fetch.bind(window);
  const NativeRequest = window.Request;
  const createObject = Object.create;
  const objectKeys = Object.keys;
  const defineProperty = Object.defineProperty;
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const lowerCase = uncurry(String.prototype.toLowerCase);
  const then = uncurry(Promise.prototype.then);
  const getHeader = uncurry(Headers.prototype.get);
  const split = uncurry(String.prototype.split);
  const trim = uncurry(String.prototype.trim);
  const responseHeaders = uncurry(Object.getOwnPropertyDescriptor(Response.prototype, 'headers').get);
  const readJson = uncurry(Response.prototype.json);
  const readText = uncurry(Response.prototype.text);
  const readBytes = uncurry(Response.prototype.arrayBuffer);
  const warn = console.warn.bind(console);
  const isArrayBufferView = ArrayBuffer.isView;
  const NativeArrayBuffer = ArrayBuffer;
  const NativeMap = Map;
  const NativeUint8Array = Uint8Array;
  const arrayFrom = Array.from;
  const fromEntries = Object.fromEntries;
  const serializeHook = '__QUILLORA_TO_IPC__';
  const bridgeHeaders = createObject(null);
  bridgeHeaders['content-type'] = true;
  bridgeHeaders['ipc-callback'] = true;
  bridgeHeaders['ipc-error'] = true;
  bridgeHeaders['ipc-invoke-key'] = true;
  let useCommandScheme = true;

  // JSON form of a payload: maps as objects, bytes as arrays of numbers, and an
  // object with the serialization hook as whatever the hook gives.
  function toJson(key, value) {
    if (value && typeof value === 'object' && typeof value[serializeHook] === 'function') {
      return value[serializeHook]();
    }
    if (value instanceof NativeMap) {
      return fromEntries(value);
    }
    if (value instanceof NativeArrayBuffer) {
      return arrayFrom(new NativeUint8Array(value));
    }
    if (isArrayBufferView(value)) {
      return arrayFrom(new NativeUint8Array(value.buffer, value.byteOffset, value.byteLength));
    }
    return value;
  }

  function fail(id, reason) {
    internals.runCallback(id, '' + (reason && reason.message ? reason.message : reason));
  }

  // The page's extra headers as own properties of an object without a prototype;
  // the bridge's own headers always come from the bridge.
  function extraHeaders(options) {
    const headers = createObject(null);
    const given = options ? options.headers : undefined;
    if (given && typeof given === 'object') {
      const names = objectKeys(given);
      for (let i = 0; i < names.length; i++) {
        const name = '' + names[i];
        if (bridgeHeaders[lowerCase(name)] !== true) {
          headers[name] = '' + given[name];
        }
      }
    }
    return headers;
  }

  function sendOverPostMessage(message) {
    const options = createObject(null);
    options.headers = extraHeaders(message.options);
    options.customProtocolIpcBlocked = !useCommandScheme;
    const body = createObject(null);
    body.cmd = message.cmd;
    body.callback = message.callback;
    body.error = message.error;
    body.payload = message.payload === undefined ? null : message.payload;
    body.options = options;
    postMessageObject.postMessage(stringify(body, toJson));
  }

  // Reads the answer with the functions captured above, so that a page that
  // replaces its own string or response methods still gets its answers.
  function readAnswer(response, callback, error) {
    const headers = responseHeaders(response);
    const id = getHeader(headers, 'Ipc-Response') === 'ok' ? callback : error;
    const type = trim(split(lowerCase('' + getHeader(headers, 'Content-Type')), ';')[0]);
    const body = type === 'application/json' ? readJson(response)
      : type === 'text/plain' ? readText(response)
      : readBytes(response);
    return then(body, function (value) {
      internals.runCallback(id, value);
    });
  }

  function sendOverCommandScheme(message) {
    const callback = message.callback;
    const error = message.error;
    let request;
    try {
      const prepared = prepareMessage(message.payload, toJson);
      const headers = extraHeaders(message.options);
      headers['Content-Type'] = prepared.contentType;
      headers['Ipc-Callback'] = '' + callback;
      headers['Ipc-Error'] = '' + error;
      headers['Ipc-Invoke-Key'] = invokeKey;
      const init = createObject(null);
      init.method = 'POST';
      init.body = prepared.data;
      init.headers = headers;
      request = new NativeRequest('ipc://localhost/' + encode(message.cmd), init);
    } catch (reason) {
      // The page's own arguments (a header fetch refuses, a payload that does not
      // serialize) fail this request alone; the channel stays as it is.
      fail(error, reason);
      return;
    }
    then(nativeFetch(request), function (response) {
      return readAnswer(response, callback, error);
    }, function (reason) {
      warn('Quillora: the command scheme failed (' + reason + '); '
        + 'using the message handler from now on.');
      useCommandScheme = false;
      sendOverPostMessage(message);
    });
  }

  defineProperty(internals, 'postMessage', {
    value: function (message) {
      if (useCommandScheme) {
        sendOverCommandScheme(message);
      } else {
        sendOverPostMessage(message);
      }
    }
  });
  defineProperty(internals, 'platform', { value: platformName });
  defineProperty(internals, 'channelFetchCommand', { value: channelFetchCommand });
})();
