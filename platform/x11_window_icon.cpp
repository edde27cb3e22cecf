/*
 * Puts an icon on an X11 window by turning its RGBA bytes into the longs of a window property. The
 * setter copies the image into a "realize" handler, since the surface and the X id that apply
 * needs exist only once the window is realized; a surface of another backend is left alone.
 */
#include "platform/x11_window_icon.h"

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/glib_signals.h"

namespace quillora::platform {

namespace {

void apply(GtkWidget* widget, const IconImage* icon) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return;
    }
    GdkDisplay* display = gdk_surface_get_display(surface);
    // Width, height, then one ARGB pixel per long, as the property defines.
    std::vector<unsigned long> data;
    data.reserve(2 + static_cast<std::size_t>(icon->width) * icon->height);
    data.push_back(icon->width);
    data.push_back(icon->height);
    // A trailing group of fewer than four bytes is left out: 10 bytes give two pixels.
    for (std::size_t i = 0; i + 3 < icon->rgba.size(); i += 4) {
        const unsigned long r = icon->rgba[i], g = icon->rgba[i + 1], b = icon->rgba[i + 2],
                            a = icon->rgba[i + 3];
        data.push_back((a << 24) | (r << 16) | (g << 8) | b);
    }
    // Format 32 makes Xlib read C longs even where those have 64 bits, and the length counts
    // elements, not bytes.
    XChangeProperty(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface),
                    gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_ICON"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
}

}  // namespace

void set_window_icon_pixels(GtkWindow* window, const IconImage& icon) {
    connect_signal(
        GTK_WIDGET(window), "realize", +[](GtkWidget* w, IconImage* image) { apply(w, image); },
        std::make_unique<IconImage>(icon));
}

}  // namespace quillora::platform
