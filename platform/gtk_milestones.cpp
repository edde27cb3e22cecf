/*
 * Puts engine and page steps on the startup timeline, from signal handlers for a web process
 * launch and a refused certificate, and from direct calls for page steps. With milestones disabled
 * nothing is connected or recorded.
 */
#include "platform/gtk_milestones.h"

#include <webkit/webkit.h>

#include <string>

#include "base/local_origin.h"
#include "base/startup_timeline.h"
#include "platform/glib_signals.h"

namespace quillora::platform {

void mark_engine_milestones(WebKitWebContext* web_context, WebKitWebView* view) {
    if (!milestones_enabled()) {
        return;
    }
    connect_signal(
        web_context, "initialize-web-process-extensions",
        +[](WebKitWebContext*, gpointer) { mark_milestone("web-process-launch"); });
    connect_signal(
        view, "load-failed-with-tls-errors",
        +[](WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags, gpointer) -> gboolean {
            mark_milestone("certificate-refused");
            // FALSE lets the other handlers and the engine's own handling go on; TRUE would claim
            // the failure as dealt with.
            return FALSE;
        });
}

void mark_page_milestone(WebKitWebView* view, const char* step) {
    if (!milestones_enabled()) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    // A view with no address yet counts as a server page.
    const bool local = uri != nullptr && is_local_address(uri);
    mark_milestone(std::string(local ? "connect-page" : "server-page") + "-" + step);
}

}  // namespace quillora::platform
