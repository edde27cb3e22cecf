/*
 * Chooses between GPU compositing and CPU drawing for a view by setting WebKit's hardware
 * acceleration policy. Both entry points ask page_drawing_for and apply its answer through
 * draw_as; they differ only in the current drawing they report to it. That drawing is kept nowhere
 * but in the view's settings.
 */
#include "platform/gtk_page_drawing.h"

#include <webkit/webkit.h>

#include "app/renderer.h"
#include "platform/gl_renderer.h"

namespace quillora::platform {

namespace {

// Views that share one settings object change together.
void draw_as(WebKitWebView* view, PageDrawing drawing) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    const WebKitHardwareAccelerationPolicy policy = drawing == PageDrawing::Composited
                                                        ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                        : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    // Set only when it changes: every change sends the settings to the page.
    if (webkit_settings_get_hardware_acceleration_policy(settings) != policy) {
        webkit_settings_set_hardware_acceleration_policy(settings, policy);
    }
}

}  // namespace

// Nothing has been drawn yet, so OnCpu is given as the starting point.
void draw_first_page(WebKitWebView* view, std::string_view address) {
    draw_as(view, page_drawing_for(opengl_draws_on_cpu(), address, PageDrawing::OnCpu));
}

void draw_as_the_page_needs(WebKitWebView* view, std::string_view address) {
    // Reads back what draw_as last set; a policy other than ALWAYS counts as OnCpu.
    const bool composited =
        webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)) ==
        WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    draw_as(view, page_drawing_for(opengl_draws_on_cpu(), address,
                                   composited ? PageDrawing::Composited : PageDrawing::OnCpu));
}

}  // namespace quillora::platform
