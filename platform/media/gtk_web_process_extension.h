#pragma once

#include <webkit/webkit.h>

namespace quillora::platform {

// Has the context's web processes load the program's web process extension
// (platform/media/web_process/), from the build tree it was built in while that is
// there, else from where the package installs it. Call before the context loads
// anything; later calls for the same context do nothing.
void load_web_process_extension(WebKitWebContext* context);

}  // namespace quillora::platform
