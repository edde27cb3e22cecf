#pragma once

#include <functional>

#include "app/menu.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GMenuModel GMenuModel;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

struct MenuHooks {
    // Quit: the shell closes its windows and ends the loop with status 0.
    std::function<void()> quit;
};

// Registers the application-wide actions (About, Quit) and every item's keyboard
// accelerators, and returns the menu bar model for the windows to show (owned by
// the application). Main thread only.
GMenuModel* install_menu(GtkApplication* app, const Menu& menu, MenuHooks hooks);

// The window's own actions the menu items name: closing, minimizing, zooming,
// full screen, and the editing commands, which act on `view`.
void add_window_actions(GtkWindow* window, WebKitWebView* view);

}  // namespace quillora::platform
