// Delivers a native event to the page's listeners, each with its own id added.
(function () {
  'use strict';
  const internals = window.__QUILLORA_INTERNALS__;
  Object.defineProperty(window, '__QUILLORA_EMIT_EVENT__', {
    value: function (eventData, ids) {
      for (const id of ids) {
        internals.runCallback(id, Object.assign({}, eventData, { id: id }));
      }
    }
  });
})();
