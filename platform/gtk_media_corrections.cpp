#include "platform/gtk_media_corrections.h"

#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "generated/app/playback_scripts.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

constexpr const char* kWorld = "quillora-media";

// Every frame, as an embedded player is as stuck as the page's own. `world` null
// is the page's own world, the only one where its players' objects are reachable.
void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world) {
    const std::string text(source);
    const Owned<WebKitUserScript> script = adopt(
        world == nullptr
            ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

}  // namespace

void correct_media_playback(WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    add_script(manager, embedded::kSeekRecoveryScript, nullptr);
    add_script(manager, embedded::kSourceBufferResetScript, nullptr);
    // Only the document's elements are needed, so it keeps out of the page's way.
    add_script(manager, embedded::kTrackReadinessScript, kWorld);
}

}  // namespace quillora::platform
