#include "platform/gtk_seek_recovery.h"

#include <webkit/webkit.h>

#include <string>

#include "app/playback_scripts.h"
#include "platform/owned.h"

namespace quillora::platform {

void recover_stalled_seeks(WebKitWebView* view) {
    // The page's own world: its players are only reachable from there. Every frame,
    // as an embedded player is as stuck as the page's own.
    const Owned<WebKitUserScript> script = adopt(webkit_user_script_new(
        std::string(embedded::kSeekRecoveryScript).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                           script.get());
}

}  // namespace quillora::platform
