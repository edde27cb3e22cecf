#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Gets the page's media going again when the engine leaves it stuck after a seek
// (see app/scripts/seek_recovery.js). Main thread only.
void recover_stalled_seeks(WebKitWebView* view);

}  // namespace quillora::platform
