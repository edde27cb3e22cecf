/*
 * Checks the context that build_context puts together from the compiled-in configuration: its
 * names agree with each other and with the assets and package data, and the window icon has the
 * expected pixels. The last test runs the same build through build_context_on_thread and inspects
 * the thread from inside the callback. is_application_id restates GLib's rule so that the
 * identifier can be checked without calling GLib, and it has a test of its own.
 */
#include "app/config.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/startup.h"

namespace quillora {
namespace {

// GLib's rule for an application identifier (g_application_id_is_valid): two or
// more dot-separated elements of letters, digits, "_" and "-", none empty or
// starting with a digit, 255 bytes at most.
bool is_application_id(std::string_view id) {
    if (id.empty() || id.size() > 255) {
        return false;
    }
    int elements = 0;
    std::size_t start = 0;
    // The bound is <= so that a trailing dot yields one more, empty element. For "com.a." the size
    // is 6 and start becomes 6 after "a", so substr gives an empty view and the id is refused.
    // With no dot left, end is the size and start passes it, which ends the loop.
    while (start <= id.size()) {
        const std::size_t end = std::min(id.find('.', start), id.size());
        const std::string_view element = id.substr(start, end - start);
        if (element.empty() || (element[0] >= '0' && element[0] <= '9')) {
            return false;
        }
        for (const char c : element) {
            // isalnum is undefined for negative values, which a plain char above 127 can have,
            // hence the cast.
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') {
                return false;
            }
        }
        ++elements;
        start = end + 1;
    }
    return elements >= 2;
}

// What the compiled-in configuration names must exist and agree: the page each
// window opens is in the asset table, the package's version is the one
// configured, the identifier is one GTK accepts, and a window fits its own
// minimum size.
TEST(Context, WhatTheConfigurationNamesExistsAndAgrees) {
    const AppContext ctx = build_context();
    const AppConfig& c = ctx.config;
    ASSERT_FALSE(c.windows.empty());
    for (const WindowSettings& w : c.windows) {
        SCOPED_TRACE(w.label);
        // std::get below throws on another alternative, so the test stops here first.
        ASSERT_TRUE(std::holds_alternative<BuiltinPage>(w.url));
        EXPECT_TRUE(ctx.assets.get("/" + std::get<BuiltinPage>(w.url).path).has_value());
        EXPECT_GE(w.width, w.minWidth.value_or(0));
        EXPECT_GE(w.height, w.minHeight.value_or(0));
    }
    ASSERT_TRUE(c.version.has_value());
    EXPECT_EQ(ctx.package_info.version.to_string(), *c.version);
    EXPECT_EQ(ctx.package_info.name, c.productName.value_or(""));
    EXPECT_TRUE(is_application_id(c.identifier)) << c.identifier;
}

TEST(Context, ApplicationIdentifiersFollowGlibsRule) {
    for (const char* good : {"com.quillora.client", "a.b", "org.example.App_2", "x-y.z"}) {
        EXPECT_TRUE(is_application_id(good)) << good;
    }
    for (const char* bad : {"", "quillora", "com..client", ".com.a", "com.a.", "com.1a",
                            "com.quillora client", "com.quil/lora"}) {
        EXPECT_FALSE(is_application_id(bad)) << bad;
    }
}

TEST(Icon, IsARoundedSquareInTheBrandColourWithAWhiteInitial) {
    const auto icon = build_context().default_window_icon;
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 32u);
    ASSERT_EQ(icon->height, 32u);
    ASSERT_EQ(icon->rgba.size(), 4096u);
    // Four bytes a pixel, row by row: px(16, 1) starts at byte (1 * 32 + 16) * 4 = 192.
    auto px = [&](int x, int y) { return &icon->rgba[static_cast<std::size_t>((y * 32 + x) * 4)]; };

    int transparent = 0, fill = 0, white = 0, tints = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* p = px(x, y);
            // Clear pixels may lie only in the four 6 by 6 corner squares; a pixel that is not
            // clear must be fully opaque, so the rounding has no half-clear edge.
            const bool corner = (x < 6 || x > 25) && (y < 6 || y > 25);
            if (p[3] == 0) {
                ++transparent;
                EXPECT_TRUE(corner) << x << "," << y;
                continue;
            }
            EXPECT_EQ(p[3], 255) << x << "," << y;
            if (p[0] == 0xe1 && p[1] == 0x1d && p[2] == 0x48) {
                ++fill;
            } else if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                ++white;
            } else {
                // Edges of the letter: the fill lightened towards white.
                EXPECT_GE(p[0], 0xe1);
                EXPECT_GE(p[1], 0x1d);
                EXPECT_GE(p[2], 0x48);
                ++tints;
            }
        }
    }
    EXPECT_EQ(transparent, 24);
    EXPECT_GT(fill, 500);
    EXPECT_GT(white, 60);
    EXPECT_GT(tints, 20);
    EXPECT_EQ(px(0, 0)[3], 0);
    EXPECT_EQ(px(31, 31)[3], 0);
    EXPECT_EQ(px(16, 1)[0], 0xe1);  // top edge centre is filled
}

TEST(ContextThread, RunsTheBuildOnANamedThreadWithAnEightMebibyteStack) {
    pthread_t caller = pthread_self();
    std::size_t stack_size = 0;
    std::string name;
    bool other_thread = false;
    // The callback writes to the locals above by reference, so they can be compared once the call
    // has returned the context.
    const AppContext ctx = build_context_on_thread([&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack_size);
        pthread_attr_destroy(&attr);
        // Linux limits a thread name to 16 bytes with its end mark; "build-context" takes 14.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        other_thread = !pthread_equal(caller, pthread_self());
        return build_context();
    });
    EXPECT_TRUE(other_thread);
    EXPECT_EQ(stack_size, kContextThreadStackBytes);
    EXPECT_EQ(name, "build-context");
    EXPECT_EQ(ctx.config.windows.size(), 1u);
}

}  // namespace
}  // namespace quillora
