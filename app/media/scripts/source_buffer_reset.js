// Runs in the page's own world, before the page's scripts: only there are the
// page's source buffers reachable.
//
// A source buffer's abort() resets its parser but keeps the initialization
// segment, so the next append may be a media segment alone. The engine rebuilds
// its parser instead and forgets the initialization segment, and every media
// segment after that is dropped: a player that aborts before it moves the
// timestamp offset (shaka-player does between the MPEG-TS segments of HLS, which
// it repackages as MP4) stops with two segments buffered. The last MP4
// initialization segment appended to the buffer goes back in front of the first
// media segment appended after an abort; nothing else changes.
(() => {
  'use strict';
  const apply = Reflect.apply;
  const proto = SourceBuffer.prototype;
  const append = proto.appendBuffer;
  const abort = proto.abort;
  const changeType = proto.changeType;
  const initSegments = new WeakMap();
  const afterAbort = new WeakSet();
  const INIT_BOXES = new Set(['ftyp', 'moov']);
  const MEDIA_BOXES = new Set(['styp', 'sidx', 'prft', 'emsg', 'moof']);

  const bytesOf = (data) => {
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    return null;
  };

  // The top-level ISO BMFF boxes at the start of `bytes`, as [type, end].
  const boxes = (bytes) => {
    const found = [];
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let at = 0;
    while (at + 8 <= bytes.length && found.length < 8) {
      let size = view.getUint32(at);
      const type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
      if (size === 1) {
        if (at + 16 > bytes.length) break;
        size = view.getUint32(at + 8) * 2 ** 32 + view.getUint32(at + 12);
      } else if (size === 0) {
        size = bytes.length - at;
      }
      if (size < 8) break;
      found.push([type, at + size]);
      at += size;
    }
    return found;
  };

  const prepared = (buffer, data) => {
    const bytes = bytesOf(data);
    if (!bytes) return data;
    const top = boxes(bytes);
    if (top.length === 0) return data;
    if (INIT_BOXES.has(top[0][0])) {
      const moov = top.find(([type]) => type === 'moov');
      if (moov && moov[1] <= bytes.length) initSegments.set(buffer, bytes.slice(0, moov[1]));
      return data;
    }
    const init = initSegments.get(buffer);
    if (!afterAbort.has(buffer) || !init || !MEDIA_BOXES.has(top[0][0])) return data;
    const joined = new Uint8Array(init.length + bytes.length);
    joined.set(init);
    joined.set(bytes, init.length);
    return joined;
  };

  const replace = (name, method) => {
    Object.defineProperty(proto, name, {
      value: method, writable: true, enumerable: true, configurable: true
    });
  };

  try {
    replace('appendBuffer', {
      appendBuffer(data) {
        let sent = data;
        try {
          sent = prepared(this, data);
        } catch (e) {
          // not a source buffer, or bytes it cannot read: the engine says so below
        }
        const result = apply(append, this, [sent]);
        afterAbort.delete(this);
        return result;
      }
    }.appendBuffer);
    replace('abort', {
      abort() {
        const result = apply(abort, this, arguments);
        afterAbort.add(this);
        return result;
      }
    }.abort);
    if (changeType) {
      replace('changeType', {
        changeType(type) {
          const result = apply(changeType, this, arguments);
          initSegments.delete(this);
          return result;
        }
      }.changeType);
    }
  } catch (e) {
    // a prototype made unchangeable before this ran: media still plays as before
  }
})();
