#include "platform/gtk_page_drawing.h"

#include <webkit/webkit.h>

#include "app/renderer.h"
#include "generated/app/playback_scripts.h"
#include "platform/gl_renderer.h"
#include "platform/gtk_page_messages.h"
#include "platform/gtk_user_scripts.h"

namespace quillora::platform {

namespace {

WebKitHardwareAccelerationPolicy policy_for(PageDrawing drawing) {
    return drawing == PageDrawing::OnCpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                         : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

void apply(WebKitWebView* view, PageDrawing drawing) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    const WebKitHardwareAccelerationPolicy policy = policy_for(drawing);
    // The engine starts compositing in a page already shown when the setting
    // changes; setting it again to the same value would only resend the settings.
    if (webkit_settings_get_hardware_acceleration_policy(settings) != policy) {
        webkit_settings_set_hardware_acceleration_policy(settings, policy);
    }
}

void on_frame_callbacks_asked(WebKitWebView* view, std::string_view text) {
    if (is_frame_callbacks_report(text)) {
        apply(view, page_drawing_for(true, true));
    }
}

}  // namespace

void choose_page_drawing(WebKitWebView* view) {
    // With a GPU the engine's own choice stands.
    if (!opengl_draws_on_cpu()) {
        return;
    }
    apply(view, page_drawing_for(true, false));
    // The report comes from the page's own world, the only one that sees the
    // page's calls; all a page can do with it is have its view composited.
    receive_page_messages(view, "frameCallbacks", nullptr, kMaxFrameCallbacksReportBytes,
                          on_frame_callbacks_asked);
    add_user_script(webkit_web_view_get_user_content_manager(view),
                    embedded::kFrameCallbacksScript, nullptr, ScriptFrames::All);
}

}  // namespace quillora::platform
