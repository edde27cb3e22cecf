#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// The back and forward mouse buttons reach the page as DOM events with buttons 3
// and 4 (app/extra_mouse_buttons.h); the engine itself never sees them. Main
// thread only.
void forward_extra_mouse_buttons(WebKitWebView* view);

}  // namespace quillora::platform
