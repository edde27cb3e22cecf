#pragma once

#include "app/config.h"
#include "bridge/dispatcher.h"
#include "platform/shell.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// The web view, and the widget that holds it (with the load watch's progress
// bar), to be placed where the view goes.
struct WebViewWidgets {
    WebKitWebView* view = nullptr;
    GtkWidget* outer = nullptr;
};

// Creates the window's web view with its data store, preferences, scheme handlers,
// page scripts and policies, and starts loading the start page. A load that has
// not answered within `connect_timeout_seconds` gets the failure page. This is
// where the view's features are told of each other. The context must outlive the
// web view.
WebViewWidgets create_web_view(const WindowSettings& window, const AppContext& context,
                               const BridgeSecrets& secrets, Dispatcher& dispatcher,
                               int connect_timeout_seconds);

// The address a window starts at: the bare local origin for a built-in page.
std::string start_address(const WindowSettings& window);

}  // namespace quillora::platform
