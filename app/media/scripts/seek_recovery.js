// Runs in the page's own world, before the page's scripts: a player made with
// `new Audio()` is in no document, so only its own `play` leads to it.
//
// The engine's player can stay stuck after a seek in a file it has already
// downloaded whole. A buffering report that arrives while the seek settles is set
// aside and no other comes, so the media sits at the seek's target, "playing",
// with everything it needs buffered, and never moves again (nor ends, so the next
// track never starts). Another seek does not help. Pausing and playing again makes
// the player start its pipeline directly, and nothing then pauses it for buffering.
// A sound that resumes normally after a seek does so within about 2.5 s here (the
// sound server takes its time), hence the wait before calling it stuck.
//
// A seek can also never end. A player that seeks while the engine's pipeline is
// still starting (hls.js skips the first frame's gap that way, the moment the
// first segments are in) is left "seeking" for good now and then on a busy
// machine, its target buffered, with no "seeked" and no picture. The same seek
// again ends it. A seek to buffered media ends within a second here even under
// load, hence the wait.
(() => {
  'use strict';
  const STUCK_AFTER_MS = 4000;
  const SEEK_HUNG_AFTER_MS = 3000;
  const MOST_NUDGES = 3;
  const STILL_S = 0.05;
  const HAVE_FUTURE_DATA = 3;
  const NETWORK_LOADING = 2;
  const apply = Reflect.apply;
  const later = setTimeout;
  const proto = HTMLMediaElement.prototype;
  const play = proto.play;
  const pause = proto.pause;
  const listen = EventTarget.prototype.addEventListener;
  const watched = new WeakSet();

  // Everything from `time` on, up to a quarter second or the end, is buffered.
  const covers = (media, time) => {
    const ranges = media.buffered;
    const until = Math.min(time + 0.25, media.duration);
    for (let i = 0; i < ranges.length; i++) {
      if (ranges.start(i) <= time && ranges.end(i) >= until) return true;
    }
    return false;
  };

  // Streams the page feeds itself (blob: addresses) never take that path.
  const progressive = (media) => /^https?:/i.test(media.currentSrc);

  const stuckAt = (media, target) =>
    !media.paused && !media.ended && !media.seeking &&
    Math.abs(media.currentTime - target) < STILL_S &&
    media.readyState < HAVE_FUTURE_DATA && media.networkState === NETWORK_LOADING &&
    progressive(media) && covers(media, target);

  const seekHungAt = (media, target) =>
    media.seeking && Math.abs(media.currentTime - target) < STILL_S && covers(media, target);

  const watch = (media) => {
    if (watched.has(media)) return;
    watched.add(media);
    let nudges = 0;
    let reseeks = 0;
    apply(listen, media, ['playing', () => { nudges = 0; }]);
    apply(listen, media, ['seeking', () => {
      const target = media.currentTime;
      later(() => {
        if (reseeks < MOST_NUDGES && seekHungAt(media, target)) {
          reseeks++;
          media.currentTime = target;
        }
      }, SEEK_HUNG_AFTER_MS);
    }]);
    apply(listen, media, ['seeked', () => {
      reseeks = 0;
      const target = media.currentTime;
      later(() => {
        if (nudges < MOST_NUDGES && stuckAt(media, target)) {
          nudges++;
          apply(pause, media, []);
          apply(play, media, []).catch(() => {});
        }
      }, STUCK_AFTER_MS);
    }]);
  };

  try {
    Object.defineProperty(proto, 'play', {
      value: {
        play() {
          try {
            watch(this);
          } catch (e) {
            // not a media element: the engine's own play says so below
          }
          return apply(play, this, arguments);
        }
      }.play,
      writable: true, enumerable: true, configurable: true
    });
  } catch (e) {
    // a prototype made unchangeable before this ran: media still plays
  }
  // Media that starts by itself (`autoplay`) is in the document.
  apply(listen, document, ['seeking', (event) => {
    if (event.target instanceof HTMLMediaElement) watch(event.target);
  }, true]);
})();
