#pragma once

#include <functional>

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// What the view's features do at each step of one page's load. The composer
// fills these in, so that what a new page means to the program is read in one
// place, in the order it happens.
struct PageLoadHooks {
    using Hook = std::function<void(WebKitWebView*)>;
    Hook started;    // a load began; its address may still be redirected
    Hook committed;  // the new page has replaced the last one
    Hook finished;   // the page has loaded
};

// The view's one subscription to its load events. Main thread only.
void follow_page_loads(WebKitWebView* view, PageLoadHooks hooks);

}  // namespace quillora::platform
