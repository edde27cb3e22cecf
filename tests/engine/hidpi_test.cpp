// The window on a screen with two device pixels per point (GDK_SCALE=2, set by
// the test's environment): the page must be drawn at the screen's resolution,
// not drawn at one and enlarged.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

// After gtest: Xlib's macros (None, Bool, ...) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

namespace {

using quillora::testing::Driver;
using quillora::testing::run_program;

struct Capture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, rows top to bottom

    std::uint32_t at(int x, int y) const {
        return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
    }
};

// What the X server shows of the window, in device pixels.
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
        return capture;
    }
    capture.width = a.width;
    capture.height = a.height;
    capture.rgb.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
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
        bytes.push_back(static_cast<guchar>(p >> 16));
        bytes.push_back(static_cast<guchar>(p >> 8));
        bytes.push_back(static_cast<guchar>(p));
    }
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GdkTexture* texture = gdk_memory_texture_new(capture.width, capture.height, GDK_MEMORY_R8G8B8,
                                                 data, static_cast<gsize>(capture.width) * 3);
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(gdk_texture_save_to_png(texture, ("screenshots/" + name).c_str()));
    g_object_unref(texture);
    g_bytes_unref(data);
}

// The web view's top-left corner in the window's device pixels.
std::pair<int, int> view_origin(Driver& d, int scale) {
    graphene_point_t in_window{};
    const graphene_point_t origin{0, 0};
    EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(d.view()), GTK_WIDGET(d.window()), &origin,
                                         &in_window));
    double margin_x = 0, margin_y = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(d.window()), &margin_x, &margin_y);
    return {static_cast<int>((in_window.x + margin_x) * scale),
            static_cast<int>((in_window.y + margin_y) * scale)};
}

TEST(HiDpi, PageAndWindowAreDrawnAtTwoDevicePixelsPerPoint) {
    ASSERT_STREQ(std::getenv("GDK_SCALE"), "2") << "this test runs with GDK_SCALE=2";
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(d.window()));
        EXPECT_EQ(scale, 2);
        // Layout stays in points: the page still gets 1280 x 820.
        EXPECT_EQ(d.js("return [devicePixelRatio, innerWidth, innerHeight];"), "[2,1280,820]");

        // A black bar half a point wide: one device pixel when the page is drawn
        // at the screen's resolution; drawn at one pixel per point and enlarged,
        // it would come out two pixels wide, grey, or not at all.
        d.load_html(
            "<!doctype html><body style='margin:0;background:#fff'>"
            "<div style='position:absolute;left:100px;top:0;width:0.5px;height:300px;"
            "background:#000'></div></body>",
            "quillora://localhost/hairline");
        ASSERT_TRUE(d.wait_for_load());
        d.pump(0.5);
        const auto [left, top] = view_origin(d, scale);
        Capture hairline;
        ASSERT_TRUE(d.wait_until([&] {
            hairline = capture_window(d.window());
            return hairline.width > left + 400 && hairline.at(left + 200, top + 200) == 0x000000;
        })) << "the hairline never showed";
        for (int row : {top + 20, top + 300, top + 580}) {
            std::vector<int> dark;
            for (int x = left + 190; x < left + 210; ++x) {
                if (hairline.at(x, row) != 0xffffff) {
                    dark.push_back(x - left);
                }
            }
            EXPECT_EQ(dark, std::vector<int>{200}) << "device row " << row;
        }

        // The connect page with the menu bar above it, for a person to look at.
        d.load("quillora://localhost/");
        ASSERT_TRUE(d.wait_for_load());
        d.pump(1.0);
        save_png(capture_window(d.window()), "hidpi-window.png");
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
