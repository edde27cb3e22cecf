// Runs in the page's own world, before the page's scripts: only there are the
// page's media elements and source buffers reachable.
//
// A seek flushes the engine's Media Source pipeline. If that flush comes while
// the pipeline is still linking its streams (the first samples just sent on,
// the decoders not yet attached), one stream is never attached: the element
// stays "seeking" at the target for good, and the next flush blocks the page.
// Players seek at exactly that moment: the first segments are in, and they skip
// the gap before the first frame (shaka-player and hls.js do). The link takes a
// few milliseconds on an idle machine; on a busy two-core one a seek 150 ms
// later was always safe, but the first film in a page process (its decoders
// still loading) sent one stream's first samples 230 ms after the other's. So a
// seek made within HOLD_MS of a source buffer receiving its first media is
// carried out at the end of that time instead. Meanwhile the
// element reads back as a seek in progress: `seeking` is true and `currentTime`
// is the target, as they are while any seek settles. Every other seek is the
// engine's own, untouched.
(() => {
  'use strict';
  const HOLD_MS = 300;
  const apply = Reflect.apply;
  const now = () => performance.now();
  const later = setTimeout;
  const listen = EventTarget.prototype.addEventListener;
  const mediaProto = HTMLMediaElement.prototype;
  const timeProperty = Object.getOwnPropertyDescriptor(mediaProto, 'currentTime');
  const seekingProperty = Object.getOwnPropertyDescriptor(mediaProto, 'seeking');
  const srcProperty = Object.getOwnPropertyDescriptor(mediaProto, 'currentSrc');
  const bufferedProperty = Object.getOwnPropertyDescriptor(SourceBuffer.prototype, 'buffered');
  const addSourceBuffer = MediaSource.prototype.addSourceBuffer;
  const held = new WeakMap();  // element -> {target, src}
  let firstMediaAt = -Infinity;

  const hasMedia = (buffer) => {
    try {
      return apply(bufferedProperty.get, buffer, []).length > 0;
    } catch (e) {
      return false;  // a buffer already removed from its source
    }
  };

  // A seek from script on an element fed by the page (a blob: address) while
  // some source buffer's first media is still on its way through the pipeline.
  const mustHold = (media) =>
      now() - firstMediaAt < HOLD_MS && /^blob:/i.test(apply(srcProperty.get, media, []));

  const release = (media) => {
    const hold = held.get(media);
    if (!hold) return;
    const left = firstMediaAt + HOLD_MS - now();
    if (left > 0) {
      later(() => release(media), left);
      return;
    }
    held.delete(media);
    // The page changed the source meanwhile: the seek was for media now gone.
    if (apply(srcProperty.get, media, []) === hold.src) apply(timeProperty.set, media, [hold.target]);
  };

  try {
    Object.defineProperty(mediaProto, 'currentTime', {
      get: {
        currentTime() {
          const hold = held.get(this);
          return hold ? hold.target : apply(timeProperty.get, this, []);
        }
      }.currentTime,
      set: {
        currentTime(value) {
          if (!held.has(this) && !mustHold(this)) return apply(timeProperty.set, this, [value]);
          const target = Number(value);
          // What the engine would refuse, it refuses now, as it would have.
          if (!Number.isFinite(target)) return apply(timeProperty.set, this, [value]);
          const first = !held.has(this);
          held.set(this, { target, src: apply(srcProperty.get, this, []) });
          if (first) release(this);
        }
      }.currentTime,
      enumerable: true,
      configurable: true
    });
    Object.defineProperty(mediaProto, 'seeking', {
      get: {
        seeking() {
          return held.has(this) || apply(seekingProperty.get, this, []);
        }
      }.seeking,
      enumerable: true,
      configurable: true
    });
    // Listening from the moment a buffer exists puts this listener before the
    // page's, which may seek as soon as the first media is in.
    Object.defineProperty(MediaSource.prototype, 'addSourceBuffer', {
      value: {
        addSourceBuffer() {
          const buffer = apply(addSourceBuffer, this, arguments);
          // Only its first media: later, the streams are long linked.
          let empty = true;
          apply(listen, buffer, ['updateend', () => {
            if (empty && hasMedia(buffer)) {
              empty = false;
              firstMediaAt = now();
            }
          }]);
          return buffer;
        }
      }.addSourceBuffer,
      writable: true,
      enumerable: true,
      configurable: true
    });
  } catch (e) {
    // a prototype made unchangeable before this ran: seeks go straight through
  }
})();
