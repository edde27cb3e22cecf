// Runs in the page's own world, before the page's scripts: only there are the
// cues a page adds reachable.
//
// A <track> element without a source is settled by the program with the engine's
// own failure path (track_readiness.js), and the engine's load of such a track
// empties its cues. The cues a track holds when it is settled are put back from
// there; but a track in the page's HTML is settled only once the page turns it
// on, and the engine's load of the track can run before that, emptying the cues
// the page added as it turned it on (the first subtitle of a film, lost in 5 of
// 6 starts of a busy machine). So the cues the page adds are noted here as it
// adds them, and those a track's failed load took from it are put back as the
// failure is reported; cues the page removed stay removed.
(() => {
  'use strict';
  const apply = Reflect.apply;
  const trackProto = TextTrack.prototype;
  const addCue = trackProto.addCue;
  const removeCue = trackProto.removeCue;
  const trackOf = Object.getOwnPropertyDescriptor(HTMLTrackElement.prototype, 'track').get;
  const cueTrack = Object.getOwnPropertyDescriptor(TextTrackCue.prototype, 'track').get;
  const getAttribute = Element.prototype.getAttribute;
  const listen = EventTarget.prototype.addEventListener;
  const added = new WeakMap();  // TextTrack -> Set of the cues the page added

  const noted = (track) => {
    let cues = added.get(track);
    if (!cues) {
      cues = new Set();
      added.set(track, cues);
    }
    return cues;
  };

  // Each method keeps its name and its place, as the engine's own.
  const replace = (name, method) => {
    Object.defineProperty(trackProto, name,
                          { value: method, writable: true, enumerable: true, configurable: true });
  };
  try {
    replace('addCue', {
      addCue(cue) {
        const result = apply(addCue, this, arguments);
        noted(this).add(cue);
        return result;
      }
    }.addCue);
    replace('removeCue', {
      removeCue(cue) {
        const result = apply(removeCue, this, arguments);
        noted(this).delete(cue);
        return result;
      }
    }.removeCue);
  } catch (e) {
    return;  // a prototype made unchangeable before this ran
  }

  // Before any listener of the page's: the failure is the capture's first stop.
  apply(listen, document, ['error', (event) => {
    const element = event.target;
    if (!(element instanceof HTMLTrackElement)) return;
    const src = apply(getAttribute, element, ['src']);
    if (src !== null && src !== '') return;
    const track = apply(trackOf, element, []);
    for (const cue of added.get(track) || []) {
      if (apply(cueTrack, cue, []) === null) apply(addCue, track, [cue]);
    }
  }, true]);
})();
