#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;

namespace quillora::platform {

// On Wayland the compositor matches a window to its desktop entry, and so to
// its launcher and icon, by the toplevel's application id. Without one GTK
// sends the program name. Elsewhere this does nothing.
void set_wayland_app_id(GtkWindow* window, const std::string& app_id);

}  // namespace quillora::platform
