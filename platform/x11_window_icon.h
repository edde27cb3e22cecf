#pragma once

#include "app/icon.h"

typedef struct _GtkWindow GtkWindow;

namespace quillora::platform {

// GTK 4 takes window icons only from the icon theme; on X11 the compiled-in
// pixels are handed to the window manager directly (_NET_WM_ICON) once the
// window is realized. Elsewhere this does nothing.
void set_window_icon_pixels(GtkWindow* window, const IconImage& icon);

}  // namespace quillora::platform
