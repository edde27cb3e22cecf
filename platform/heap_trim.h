#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// A second after each page of the view has loaded, hands the memory this
// process has freed back to the system. Loading a page, the server's above all,
// frees much of what it allocated here (16 MiB of 19 in the heap, measured after
// connecting), and the C library keeps freed memory that is not at the heap's top
// for good. Main thread only.
void return_freed_memory_after_loads(WebKitWebView* view);

}  // namespace quillora::platform
