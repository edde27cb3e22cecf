// Runs in a script world of the program's own, apart from the page's scripts.
//
// A <track> element without a src attribute can never load, and a media element
// waits for the tracks it has to load before it reports more than its current
// frame. The engine leaves such a track "not loaded" rather than "failed to load",
// so the media element stays at HAVE_CURRENT_DATA for good and never plays: a
// player that keeps its own metadata in a track element without a source (as
// video.js does for every stream) never starts. An empty src for a moment runs
// the engine's own failure path, which sets the state a track without a source
// has anyway and fires the "error" the page is owed; the attribute then goes again.
//
// The engine's load of such a track also empties its list of cues, where other
// engines keep them: a player that fetched the subtitles itself and added their
// cues from script (to a track it turned on in the same task) lost them before
// they ever showed. The cues the track holds when it is settled, which is before
// that load runs, are put back once the load has failed; cues the page removes
// itself stay removed, and cues it adds later are never touched. A track turned
// on before it is settled can lose its cues to an earlier load of the engine's;
// the page's world keeps what the page added for that (track_cues.js).
(() => {
  'use strict';
  const NOT_LOADED = 0;
  const watchedLists = new WeakSet();

  const settle = (track) => {
    const media = track.parentNode;
    if (!(media instanceof HTMLMediaElement) || track.hasAttribute('src') ||
        track.readyState !== NOT_LOADED) {
      return;
    }
    // A disabled track is not waited for; one turned on later is, so the media
    // element's list says when.
    const list = media.textTracks;
    if (!watchedLists.has(list)) {
      watchedLists.add(list);
      list.addEventListener('change', () => {
        for (const element of media.getElementsByTagName('track')) settle(element);
      });
    }
    if (track.track.mode === 'disabled') return;
    const kept = Array.from(track.track.cues || []);
    track.addEventListener('error', () => {
      if (track.getAttribute('src') === '') track.removeAttribute('src');
      for (const cue of kept) {
        if (!cue.track) track.track.addCue(cue);
      }
    }, { once: true });
    track.setAttribute('src', '');
  };

  const visit = (node) => {
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    if (node.localName === 'track') {
      settle(node);
    } else {
      for (const track of node.getElementsByTagName('track')) settle(track);
    }
  };

  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) visit(node);
    }
  }).observe(document, { childList: true, subtree: true });
})();
