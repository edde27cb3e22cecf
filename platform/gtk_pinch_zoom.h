#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Pages always show at zoom factor 1: a touchpad pinch is claimed before the
// engine can turn it into magnification. Main thread only.
void block_pinch_zoom(WebKitWebView* view);

}  // namespace quillora::platform
