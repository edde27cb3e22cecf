// The request function, the callback registry and path-to-URL conversion.
(function () {
  'use strict';
  const internals = window.__QUILLORA_INTERNALS__;
  const callbacks = new Map();
  const waiting = [];
  let retryTimer = null;
  const getRandomValues = crypto.getRandomValues.bind(crypto);
  const warn = console.warn.bind(console);

  function newId() {
    const buffer = new Uint32Array(1);
    let id;
    do {
      id = getRandomValues(buffer)[0];
    } while (callbacks.has(id));
    return id;
  }

  function transformCallback(callback, once) {
    const id = newId();
    callbacks.set(id, function (data) {
      if (once) {
        callbacks.delete(id);
      }
      if (callback) {
        callback(data);
      }
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      warn('Quillora: no callback registered under id ' + id + '; the answer was ignored.');
    }
  }

  function transportReady() {
    return typeof internals.postMessage === 'function';
  }

  function flushWaiting() {
    if (!transportReady()) {
      return;
    }
    clearInterval(retryTimer);
    retryTimer = null;
    while (waiting.length > 0) {
      internals.ipc(waiting.shift());
    }
  }

  function invoke(cmd, payload, options) {
    if (payload === undefined) {
      payload = {};
    }
    return new Promise(function (resolve, reject) {
      const callback = transformCallback(function (result) {
        resolve(result);
        unregisterCallback(error);
      }, true);
      const error = transformCallback(function (failure) {
        reject(failure);
        unregisterCallback(callback);
      }, true);
      const message = { cmd: cmd, callback: callback, error: error, payload: payload, options: options };
      if (transportReady() && waiting.length === 0) {
        internals.ipc(message);
      } else {
        waiting.push(message);
        if (retryTimer === null) {
          retryTimer = setInterval(flushWaiting, 50);
        }
      }
    });
  }

  function convertFileSrc(path, protocol) {
    return (protocol || 'asset') + '://localhost/' + encodeURIComponent(path);
  }

  for (const [name, value] of Object.entries({
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    runCallback: runCallback,
    invoke: invoke,
    convertFileSrc: convertFileSrc
  })) {
    Object.defineProperty(internals, name, { value: value });
  }
})();
