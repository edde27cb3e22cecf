#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// What the watcher asks of others.
struct LoadWatchHooks {
    // Why the saved address could not be kept on disk, for the failure page.
    std::function<std::optional<std::string>()> storage_problem;
    // Whether the user chose to trust the certificate with this fingerprint for
    // this host.
    std::function<bool(const std::string& host, const std::string& fingerprint)> is_trusted;
    // The user chose to trust it from now on.
    std::function<void(const std::string& host, const std::string& fingerprint,
                       GTlsCertificate* certificate)>
        trust;
};

// Puts the view in an overlay with a thin progress bar that shows while a server
// takes its time, and answers every failed main-frame load (certificate, refused,
// unknown host, broken connection, no answer within `timeout_seconds`, a page
// process that keeps ending) with the program's own failure page. Returns the
// overlay, to be placed where the view would have been. Main thread only.
GtkWidget* watch_loads(WebKitWebView* view, int timeout_seconds, LoadWatchHooks hooks);

// A page's load started, committed or finished, as the view's load subscription
// (gtk_page_loads.h) tells it. Main thread only.
void watch_load_started(WebKitWebView* view);
void watch_load_committed(WebKitWebView* view);
void watch_load_finished(WebKitWebView* view);

// Tells the watcher where a navigation the view allowed is going. A load the
// connect page starts itself is reported as started while the view still gives
// the connect page's address, so this is how the watcher learns it is a load of
// the server's. Main thread only.
void note_navigation(WebKitWebView* view, const char* target);

// Tells the watcher that the user pressed Connect for `address` on the connect
// page. An address the engine refuses to open (a blocked port) then gets the
// failure page: the engine drops such a load from the page without a word.
// Main thread only.
void note_connect(WebKitWebView* view, const std::string& address);

}  // namespace quillora::platform
