Object.defineProperty(window.__QUILLORA_INTERNALS__.plugins, 'path', {
  value: Object.freeze({ sep: '/', delimiter: ':' }),
  enumerable: true
});
