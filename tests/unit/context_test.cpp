#include "app/config.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "app/startup.h"

namespace quillora {
namespace {

TEST(Context, CarriesTheCompiledInValues) {
    const AppContext ctx = build_context();
    const AppConfig& c = ctx.config;
    EXPECT_EQ(c.productName, "Quillora");
    EXPECT_EQ(c.version, "0.1.2");
    EXPECT_EQ(c.identifier, "com.quillora.client");
    EXPECT_FALSE(c.mainBinaryName);
    EXPECT_FALSE(c.enableGtkAppId);
    EXPECT_FALSE(c.withGlobalApi);
    EXPECT_EQ(c.frontendDist, "../src");
    EXPECT_EQ(c.bundle.icons.size(), 5u);
    EXPECT_FALSE(c.bundle.copyright);
    EXPECT_FALSE(c.bundle.publisher);

    ASSERT_EQ(c.windows.size(), 1u);
    const WindowSettings& w = c.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    ASSERT_TRUE(std::holds_alternative<BuiltinPage>(w.url));
    EXPECT_EQ(std::get<BuiltinPage>(w.url).path, "index.html");
    EXPECT_EQ(w.title, "Quillora");
    EXPECT_EQ(w.width, 1280);
    EXPECT_EQ(w.height, 820);
    EXPECT_EQ(w.minWidth, 375);
    EXPECT_EQ(w.minHeight, 600);
    EXPECT_FALSE(w.maxWidth);
    EXPECT_FALSE(w.maxHeight);
    EXPECT_FALSE(w.x);
    EXPECT_FALSE(w.center);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.alwaysOnTop);
    EXPECT_TRUE(w.focus && w.visible && w.dragDropEnabled);
    EXPECT_FALSE(w.zoomHotkeysEnabled);
    EXPECT_FALSE(w.incognito);
    EXPECT_FALSE(w.devtools);
    EXPECT_FALSE(w.userAgent);
    EXPECT_FALSE(w.javascriptDisabled);

    const SecuritySettings& s = c.security;
    EXPECT_FALSE(s.csp);
    EXPECT_FALSE(s.headers);
    EXPECT_FALSE(s.freezePrototype);
    EXPECT_FALSE(s.assetScheme.enabled);
    EXPECT_TRUE(s.capabilities.empty());
    EXPECT_EQ(s.pattern, BridgePattern::Direct);

    EXPECT_EQ(ctx.package_info.name, "Quillora");
    EXPECT_EQ(ctx.package_info.version.to_string(), "0.1.2");
    EXPECT_EQ(ctx.package_info.authors, "Quillora");
    EXPECT_EQ(ctx.package_info.description, "Secure Quillora client for your media server");
    EXPECT_EQ(ctx.package_info.package_name, "quillora-client");

    EXPECT_TRUE(ctx.access.allowed.empty());
    EXPECT_TRUE(ctx.access.denied.empty());
    EXPECT_FALSE(ctx.access.has_program_acl());
    EXPECT_EQ(ctx.assets.entries().size(), 1u);
    EXPECT_TRUE(ctx.assets.policy_hashes("/index.html").empty());
}

TEST(Icon, IsARoundedSquareInTheBrandColourWithAWhiteInitial) {
    const auto icon = build_context().default_window_icon;
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 32u);
    ASSERT_EQ(icon->height, 32u);
    ASSERT_EQ(icon->rgba.size(), 4096u);
    auto px = [&](int x, int y) { return &icon->rgba[static_cast<std::size_t>((y * 32 + x) * 4)]; };

    int transparent = 0, fill = 0, white = 0, tints = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* p = px(x, y);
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
    const AppContext ctx = build_context_on_thread([&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack_size);
        pthread_attr_destroy(&attr);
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
