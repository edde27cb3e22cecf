#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Chooses how the engine draws the view's pages (see page_drawing_for): on a
// machine without a GPU, on the CPU until a page asks for video frame callbacks,
// composited from then on. Call before the view loads anything. Main thread only.
void choose_page_drawing(WebKitWebView* view);

}  // namespace quillora::platform
