// The bridge pattern and its router: every outgoing message goes to the transport.
(function () {
  'use strict';
  const internals = window.__QUILLORA_INTERNALS__;
  function deepFreeze(value) {
    for (const key of Reflect.ownKeys(value)) {
      const inner = value[key];
      if (inner && (typeof inner === 'object' || typeof inner === 'function')) {
        deepFreeze(inner);
      }
    }
    return Object.freeze(value);
  }
  Object.defineProperty(internals, '__QUILLORA_PATTERN__', {
    value: deepFreeze({ pattern: 'brownfield' })
  });
  Object.defineProperty(internals, 'ipc', {
    value: function (message) {
      internals.postMessage(message);
    }
  });
})();
