// Runs in a script world of the program's own: it needs only the document's
// media elements.
//
// A stream the page feeds itself (a blob: address) can start with its picture
// standing still: the first frame or two show, then none, while the sound plays
// and the time runs on for good. It happens now and then on a busy machine when
// the first video frame comes a little after the first sound (an MPEG-TS stream
// that video.js repackages starts so). A seek to where the media is restarts the
// video's decoding and the picture moves from there (video.js makes the same seek
// itself when it notices the gap in time, which on a busy machine it often does
// not). So a film whose time has run STILL_S without a new frame, while it plays
// in view, gets that seek, at most MOST_NUDGES times per source. Films have 24
// frames a second or more; a slide show with a frame a second would get the
// seeks too, which it shrugs off as a short stop of its sound.
(() => {
  'use strict';
  const STILL_S = 0.75;
  const MOST_NUDGES = 2;
  const HAVE_FUTURE_DATA = 3;
  const seen = new WeakMap();  // element -> {src, time, frames, nudges}

  const shownFrames = (video) => {
    const quality = video.getVideoPlaybackQuality();
    return quality.totalVideoFrames - quality.droppedVideoFrames;
  };

  const playingInView = (video) =>
      !video.paused && !video.seeking && !video.ended && video.readyState >= HAVE_FUTURE_DATA &&
      video.videoWidth > 0 && !document.hidden && video.getClientRects().length > 0;

  const check = (video) => {
    const src = video.currentSrc;
    if (!/^blob:/i.test(src)) return;
    let state = seen.get(video);
    if (!state || state.src !== src) {
      state = { src, time: NaN, frames: -1, nudges: 0 };
      seen.set(video, state);
    }
    const frames = shownFrames(video);
    if (!playingInView(video) || frames !== state.frames || !(video.currentTime >= state.time)) {
      state.time = video.currentTime;
      state.frames = frames;
      return;
    }
    if (video.currentTime - state.time < STILL_S || state.nudges >= MOST_NUDGES) return;
    state.nudges++;
    state.time = NaN;
    video.currentTime = video.currentTime;
  };

  document.addEventListener('timeupdate', (event) => {
    if (event.target instanceof HTMLVideoElement) check(event.target);
  }, true);
  // A seek starts the count again: its picture comes when it ends.
  document.addEventListener('seeking', (event) => {
    const state = event.target instanceof HTMLVideoElement && seen.get(event.target);
    if (state) state.time = NaN;
  }, true);
})();
