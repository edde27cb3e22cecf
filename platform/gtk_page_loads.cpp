#include "platform/gtk_page_loads.h"

#include <webkit/webkit.h>

#include <memory>
#include <utility>

#include "platform/glib_signals.h"

namespace quillora::platform {

namespace {

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, PageLoadHooks* hooks) {
    const PageLoadHooks::Hook* hook = nullptr;
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            hook = &hooks->started;
            break;
        case WEBKIT_LOAD_COMMITTED:
            hook = &hooks->committed;
            break;
        case WEBKIT_LOAD_FINISHED:
            hook = &hooks->finished;
            break;
        default:
            return;
    }
    if (*hook) {
        (*hook)(view);
    }
}

}  // namespace

void follow_page_loads(WebKitWebView* view, PageLoadHooks hooks) {
    connect_signal(view, "load-changed", on_load_changed,
                   std::make_unique<PageLoadHooks>(std::move(hooks)));
}

}  // namespace quillora::platform
