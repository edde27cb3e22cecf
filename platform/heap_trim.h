#pragma once

namespace quillora::platform {

// A second from now (once, however often it is asked for meanwhile), hands the
// memory this process has freed back to the system. Asked for when a page has
// loaded: loading a page, the server's above all, frees much of what it
// allocated here (16 MiB of 19 in the heap, measured after connecting), and the C
// library keeps freed memory that is not at the heap's top for good. Main thread
// only.
void return_freed_memory_soon();

}  // namespace quillora::platform
