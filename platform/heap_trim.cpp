#include "platform/heap_trim.h"

#include <webkit/webkit.h>

#if defined(__GLIBC__)
#include <malloc.h>

#include "platform/gtk_signals.h"
#endif

namespace quillora::platform {

namespace {

// After the page's first paint (about 0.2 s after it has loaded, on the CPU), so
// that the trim, a few milliseconds, never delays it.
constexpr guint kTrimDelayMs = 1000;

void trim_later() {
#if defined(__GLIBC__)
    static bool pending = false;
    if (pending) {
        return;
    }
    pending = true;
    g_timeout_add_once(
        kTrimDelayMs,
        +[](gpointer) {
            pending = false;
            malloc_trim(0);
        },
        nullptr);
#endif
}

}  // namespace

void return_freed_memory_after_loads(WebKitWebView* view) {
    connect_signal(
        view, "load-changed", +[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
            if (event == WEBKIT_LOAD_FINISHED) {
                trim_later();
            }
        });
}

}  // namespace quillora::platform
