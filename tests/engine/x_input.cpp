#include "x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace quillora::testing {

bool press_x_button(GtkWidget* widget, unsigned button, int x, int y,
                    const std::function<void(double)>& pump) {
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = gtk_native_get_surface(native);
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return false;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    graphene_point_t in_surface{};
    const graphene_point_t in_widget{static_cast<float>(x), static_cast<float>(y)};
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in_widget, &in_surface)) {
        return false;
    }
    int root_x = 0, root_y = 0;
    Window child = 0;
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), static_cast<int>(in_surface.x),
                          static_cast<int>(in_surface.y), &root_x, &root_y, &child);
    XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
    XFlush(display);
    pump(0.2);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XFlush(display);
    pump(0.1);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
    return true;
}

}  // namespace quillora::testing
