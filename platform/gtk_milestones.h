#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// The start-up milestones the engine's signals tell of (base/startup_timeline.h):
// a web process launched, a certificate refused. Nothing is connected unless the
// timeline is asked for. Main thread only.
void mark_engine_milestones(WebKitWebContext* web_context, WebKitWebView* view);

// A milestone of the view's page, named by the page (the connect page or the
// server's) and `step` ("started", "committed", "loaded"); nothing unless the
// timeline is asked for.
void mark_page_milestone(WebKitWebView* view, const char* step);

}  // namespace quillora::platform
