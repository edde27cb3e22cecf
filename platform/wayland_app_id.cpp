#include "platform/wayland_app_id.h"

#include <gdk/wayland/gdkwayland.h>
#include <gtk/gtk.h>

namespace quillora::platform {

void set_wayland_app_id(GtkWindow* window, const std::string& app_id) {
    auto* copy = new std::string(app_id);
    // GTK names the toplevel once it exists, when the window is mapped; the id
    // follows at once, before the first frame is drawn and so before the
    // compositor shows the window.
    g_signal_connect_data(
        window, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
            GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
            if (surface != nullptr && GDK_IS_WAYLAND_TOPLEVEL(surface)) {
                gdk_wayland_toplevel_set_application_id(
                    GDK_TOPLEVEL(surface), static_cast<const std::string*>(data)->c_str());
            }
        }),
        copy, [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
        G_CONNECT_AFTER);
}

}  // namespace quillora::platform
