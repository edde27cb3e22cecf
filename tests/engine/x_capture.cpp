/*
 * Reads a window's pixels back from the X server and writes such a reading to disk as a PNG. Both
 * functions share the Capture layout of one packed 0xRRGGBB value per pixel, row after row.
 */
#include "x_capture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

// After gtest: Xlib's macros (None, Bool, ...) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

namespace quillora::testing {

Capture capture_window(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    XWindowAttributes a{};
    XGetWindowAttributes(display, xid, &a);
    Capture capture;
    XImage* image = XGetImage(display, xid, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        // Width and height are still 0 here, which is how callers recognise an empty capture.
        return capture;
    }
    capture.width = a.width;
    capture.height = a.height;
    capture.rgb.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            // The mask keeps the low 24 bits: 0xff102030 becomes 0x102030, so colours compare
            // equal whatever the top byte holds.
            capture.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
        }
    }
    XDestroyImage(image);
    return capture;
}

void save_png(const Capture& capture, const std::string& name) {
    std::vector<guchar> bytes;
    bytes.reserve(capture.rgb.size() * 3);
    for (std::uint32_t p : capture.rgb) {
        // Each cast keeps the low eight bits, so 0x102030 gives the bytes 0x10, 0x20, 0x30.
        bytes.push_back(static_cast<guchar>(p >> 16));
        bytes.push_back(static_cast<guchar>(p >> 8));
        bytes.push_back(static_cast<guchar>(p));
    }
    // g_bytes_new copies the vector. Rows are packed without padding, hence the stride of width *
    // 3 below.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GdkTexture* texture = gdk_memory_texture_new(capture.width, capture.height, GDK_MEMORY_R8G8B8,
                                                 data, static_cast<gsize>(capture.width) * 3);
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(gdk_texture_save_to_png(texture, ("screenshots/" + name).c_str()));
    g_object_unref(texture);
    g_bytes_unref(data);
}

}  // namespace quillora::testing
