// Runs in the page's own world, before the page's scripts: only there are the
// page's own calls seen.
//
// Tells the program once that the page asks for video frame callbacks
// (requestVideoFrameCallback, with which players draw subtitles in step with the
// film), which the engine serves only while it composites the page: the program
// then composites the view. A page that posts the same report itself gains only
// compositing, which a machine with a GPU has anyway.
(() => {
  'use strict';
  const apply = Reflect.apply;
  const proto = HTMLVideoElement.prototype;
  const request = proto.requestVideoFrameCallback;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.frameCallbacks;
  if (typeof request !== 'function' || !handler) return;
  const post = handler.postMessage;
  let told = false;
  try {
    Object.defineProperty(proto, 'requestVideoFrameCallback', {
      value: {
        requestVideoFrameCallback(callback) {
          if (!told) {
            told = true;
            try {
              apply(post, handler, ['frames']);
            } catch (e) {
              // the report is lost; the callback is still asked for below
            }
          }
          return apply(request, this, arguments);
        }
      }.requestVideoFrameCallback,
      writable: true, enumerable: true, configurable: true
    });
  } catch (e) {
    // a prototype made unchangeable before this ran: nothing changes
  }
})();
