// The one way page code reaches the "ipc" message handler: a frozen object whose
// function hands a text to the relay in the program's own script world of this
// frame, as an event on the document. Only the top frame has the relay, so text
// sent this way from any other frame goes nowhere.
(function () {
  'use strict';
  const doc = document;
  const dispatch = Function.prototype.call.bind(EventTarget.prototype.dispatchEvent);
  const NativeCustomEvent = CustomEvent;
  const createObject = Object.create;
  Object.defineProperty(window, '__QUILLORA_POST_MESSAGE__', {
    value: Object.freeze({
      postMessage: function (message) {
        const init = createObject(null);
        init.detail = typeof message === 'string' ? message : '' + message;
        dispatch(doc, new NativeCustomEvent(__QUILLORA_RELAY_EVENT__, init));
      }
    })
  });
})();
