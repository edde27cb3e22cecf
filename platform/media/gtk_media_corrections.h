#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Puts right, in every frame, what the engine gets wrong with the page's media:
// media stuck after a seek (app/media/scripts/seek_recovery.js), a source buffer that
// forgets its initialization segment on abort (source_buffer_reset.js), and a
// text track without a source that never counts as loaded (track_readiness.js).
// Main thread only.
void correct_media_playback(WebKitWebView* view);

}  // namespace quillora::platform
