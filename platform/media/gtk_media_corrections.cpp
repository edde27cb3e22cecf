#include "platform/media/gtk_media_corrections.h"

#include <webkit/webkit.h>

#include "generated/app/media/scripts.h"
#include "platform/gtk_user_scripts.h"

namespace quillora::platform {

namespace {

constexpr const char* kWorld = "quillora-media";

}  // namespace

void correct_media_playback(WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    // Every frame, as an embedded player is as stuck as the page's own. The first
    // four reach the page's players, so they run in its world.
    add_user_script(manager, embedded::kEarlySeekHoldScript, nullptr, ScriptFrames::All);
    add_user_script(manager, embedded::kSeekRecoveryScript, nullptr, ScriptFrames::All);
    add_user_script(manager, embedded::kSourceBufferResetScript, nullptr, ScriptFrames::All);
    add_user_script(manager, embedded::kTrackCuesScript, nullptr, ScriptFrames::All);
    // Only the document's elements are needed, so these keep out of the page's way.
    add_user_script(manager, embedded::kTrackReadinessScript, kWorld, ScriptFrames::All);
    add_user_script(manager, embedded::kStillPictureRecoveryScript, kWorld, ScriptFrames::All);
}

}  // namespace quillora::platform
