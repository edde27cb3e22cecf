#pragma once

#include <string>

#include "content/asset_table.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace quillora::platform {

// Serves the built-in pages on the local scheme of `context`. Each request is
// answered on a worker and delivered once, on the main thread.
void register_local_scheme(WebKitWebContext* context, const AssetTable& assets,
                           std::string window_origin);

}  // namespace quillora::platform
