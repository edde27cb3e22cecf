#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Hands the addresses of links the user clicks on the top page, for schemes the
// engine cannot show, to the desktop's handler for them, asking first where the
// handler is a program of its own (app/outside_links.h says which). Main thread
// only, before the first load.
void hand_outside_links_to_desktop(WebKitWebView* view);

}  // namespace quillora::platform
