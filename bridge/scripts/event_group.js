// Removes a listener of an event on the page side.
Object.defineProperty(window.__QUILLORA_INTERNALS__.plugins, 'event', {
  value: Object.freeze({
    unregisterListener: function (event, eventId) {
      window.__QUILLORA_INTERNALS__.unregisterCallback(eventId);
    }
  }),
  enumerable: true
});
