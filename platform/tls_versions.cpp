#include "platform/tls_versions.h"

#include <cstdlib>

namespace quillora::platform {

void refuse_tls_before_1_2() {
    // GLib's TLS backend reads this once, in every process that starts TLS, and
    // the engine's network process inherits it. "NORMAL:%COMPAT" is the
    // backend's own default; the system's overrides still apply on top.
    setenv("G_TLS_GNUTLS_PRIORITY", "NORMAL:%COMPAT:-VERS-SSL3.0:-VERS-TLS1.0:-VERS-TLS1.1", 0);
}

}  // namespace quillora::platform
