#pragma once

#include <cstddef>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Called with the view and the text of one message.
using PageMessageHandler = void (*)(WebKitWebView* view, std::string_view text);

// Calls `handler` with each string that scripts post to the message handler
// `name` of `view`, for as long as the view lives. Only scripts in `world` can
// post to it: the page's own world when `world` is null, otherwise that script
// world of the program's own, which no page can reach. A message that is not a
// string, or longer than `max_bytes`, is dropped unread. Handlers keep their
// state on the view. Main thread only.
void receive_page_messages(WebKitWebView* view, std::string_view name, const char* world,
                           std::size_t max_bytes, PageMessageHandler handler);

}  // namespace quillora::platform
