#pragma once

#include "app/config.h"
#include "bridge/dispatcher.h"
#include "platform/shell.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Creates the window's web view with its data store, preferences, scheme handlers,
// page scripts and policies, and starts loading the start page. The context must
// outlive the web view.
WebKitWebView* create_web_view(const WindowSettings& window, const AppContext& context,
                               const BridgeSecrets& secrets, Dispatcher& dispatcher);

// The address a window starts at: the bare local origin for a built-in page.
std::string start_address(const WindowSettings& window);

}  // namespace quillora::platform
