#pragma once

#include <functional>
#include <string>

#include "app/config.h"
#include "bridge/dispatcher.h"
#include "platform/shell.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GMenuModel GMenuModel;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

struct CreatedWindow {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
};

struct WindowCallbacks {
    // The user asked to close: the shell decides what happens.
    std::function<void(GtkWindow*)> close_requested;
    // The window is gone.
    std::function<void(GtkWindow*)> destroyed;
};

// Creates a window and its web view from `settings` and shows it, with `menubar`
// (when given) above the content; a server that sends nothing for
// `connect_timeout_seconds` gets the failure page. Main thread only.
CreatedWindow create_window(GtkApplication* app, const WindowSettings& settings,
                            const AppContext& context, const BridgeSecrets& secrets,
                            Dispatcher& dispatcher, GMenuModel* menubar, WindowCallbacks callbacks,
                            int connect_timeout_seconds);

}  // namespace quillora::platform
