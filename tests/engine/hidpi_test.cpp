// The window on a screen with two device pixels per point (GDK_SCALE=2, set by
// the test's environment): the page must be drawn at the screen's resolution,
// not drawn at one and enlarged.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "x_capture.h"

namespace {

using quillora::testing::Capture;
using quillora::testing::capture_window;
using quillora::testing::Driver;
using quillora::testing::run_program;
using quillora::testing::save_png;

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
