#pragma once

#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Has the view draw the page it is about to load from `address` as that page
// needs (see page_drawing_for), so that a server's page composites from its
// start. The first before the view loads anything, the second as each later
// navigation is let through. Main thread only.
void draw_first_page(WebKitWebView* view, std::string_view address);
void draw_as_the_page_needs(WebKitWebView* view, std::string_view address);

}  // namespace quillora::platform
