#include "platform/heap_trim.h"

#include <glib.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillora::platform {

namespace {

// After the page's first paint (about 0.2 s after it has loaded, on the CPU), so
// that the trim, a few milliseconds, never delays it.
constexpr guint kTrimDelayMs = 1000;

}  // namespace

void return_freed_memory_soon() {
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

}  // namespace quillora::platform
