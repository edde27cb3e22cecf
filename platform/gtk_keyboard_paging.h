#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Makes PageUp and PageDown held down move every page as far as each press
// should, smoothly (app/scripts/keyboard_paging.js says why), in every frame, in
// a script world of the program's own. Main thread only, before the first load.
void page_fully_by_keyboard(WebKitWebView* view);

}  // namespace quillora::platform
