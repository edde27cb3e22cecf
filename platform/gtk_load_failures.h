#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Puts the view in an overlay with a thin progress bar that shows while a server
// takes its time, and answers every failed main-frame load (certificate, refused,
// unknown host, broken connection, no answer within `timeout_seconds`, a page
// process that keeps ending) with the program's own failure page. Returns the
// overlay, to be placed where the view would have been. Main thread only.
GtkWidget* watch_loads(WebKitWebView* view, int timeout_seconds);

}  // namespace quillora::platform
