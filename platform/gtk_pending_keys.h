#pragma once

#include <functional>

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Counts the key events the view passes on to each page and, in a script world
// of the program's own, those the page has handled (app/pending_keys.h). Main
// thread only, before the first load.
void watch_pending_keys(WebKitWebView* view);

// A new page has replaced the last: none of its keys are still to be handled.
// Main thread only.
void forget_the_last_pages_keys(WebKitWebView* view);

// Calls `then` once the page has handled the keys the view already had for it,
// or after about a second, whichever comes first: what a quit waits for, so that
// an address typed and sent with Return just before it is saved. The engine hands
// the page one key at a time and the next only once the page has handled the
// last, while a script reaches the page at once; so the page is asked to answer
// once it has handled as many keys as the view passed on, or once its count has
// stopped moving. `on_wait` runs first when there is something to wait for.
// Main thread only.
void after_pending_keys(WebKitWebView* view, std::function<void()> then,
                        const std::function<void()>& on_wait);

}  // namespace quillora::platform
