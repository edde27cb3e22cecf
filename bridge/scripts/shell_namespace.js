// Marks the page as running inside the desktop shell and creates the bridge's
// hidden namespace (not enumerable, not writable) with a registry for the command
// groups' page objects.
(function () {
  'use strict';
  Object.defineProperty(window, 'isQuillora', { value: true, enumerable: true });
  if (!Object.prototype.hasOwnProperty.call(window, '__QUILLORA_INTERNALS__')) {
    Object.defineProperty(window, '__QUILLORA_INTERNALS__', { value: { plugins: {} } });
  }
})();
