#include "platform/wayland_app_id.h"

#include <gdk/wayland/gdkwayland.h>
#include <gtk/gtk.h>

#include "platform/glib_signals.h"

namespace quillora::platform {

void set_wayland_app_id(GtkWindow* window, const std::string& app_id) {
    // GTK names the toplevel once it exists, when the window is mapped; the id
    // follows at once, before the first frame is drawn and so before the
    // compositor shows the window.
    connect_signal(
        GTK_WIDGET(window), "map",
        +[](GtkWidget* widget, std::string* id) {
            GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
            if (surface != nullptr && GDK_IS_WAYLAND_TOPLEVEL(surface)) {
                gdk_wayland_toplevel_set_application_id(GDK_TOPLEVEL(surface), id->c_str());
            }
        },
        std::make_unique<std::string>(app_id), G_CONNECT_AFTER);
}

}  // namespace quillora::platform
