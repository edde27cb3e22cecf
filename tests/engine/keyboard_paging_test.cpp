// PageDown held through a long library page, as a user reading down a list of
// films does: every press moves the page a page, as in other browsers, while the
// page's own handling of the keys and a scrolling box the user clicked in keep
// theirs.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>
#include <string>

#include "harness.h"
#include "https_server.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

using nlohmann::json;

// Three thousand rows of 51 px, as a library's list of films; with ?prevent=1 the
// page takes PageDown and PageUp for itself; a box of its own scrolls inside it.
constexpr const char* kLibrary = R"(<!doctype html><title>Library</title>
<style>.film { height: 50px; border-bottom: 1px solid #ccc; }
#box { position: fixed; right: 0; top: 0; width: 300px; height: 300px; overflow: auto; }
#box div { height: 5000px; }</style>
<div id="box"><div>Filters</div></div>
<script>
window.downs = 0;
addEventListener('keydown', (e) => {
  if (e.key === 'PageDown') downs++;
  if (location.search === '?prevent=1' && (e.key === 'PageDown' || e.key === 'PageUp')) {
    e.preventDefault();
  }
});
for (let i = 0; i < 3000; i++) {
  const row = document.body.appendChild(document.createElement('div'));
  row.className = 'film';
  row.textContent = 'Film ' + i;
}
</script>)";

void press(Driver& d, const char* key, int times) {
    for (int i = 0; i < times; ++i) {
        // A held key repeats about every 60 ms.
        ASSERT_TRUE(press_x_key(GTK_WIDGET(d.view()), key, {}, [&](double s) { d.pump(s); }));
        d.pump(0.01);
    }
    // The last press's smooth scroll ends.
    d.pump(1.0);
}

json where(Driver& d) {
    return json::parse(d.js("return {y: scrollY, box: document.getElementById('box').scrollTop,"
                            "  step: Math.round(innerHeight * 7 / 8), downs,"
                            "  end: document.scrollingElement.scrollHeight - innerHeight};",
                            2),
                       nullptr, false);
}

TEST(Engine, PageDownHeldMovesALongPageAPageEveryPress) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        server.set_page("/library", kLibrary);
        ASSERT_TRUE(connect_to_page(d, server, "/library", "Library"));
        ASSERT_TRUE(focus_x_window(GTK_WIDGET(d.view()), [&](double s) { d.pump(s); }));

        // 208 presses: each a page (the engine alone lost half of them: 48 % of
        // this page).
        press(d, "Next", 208);
        json now = where(d);
        ASSERT_TRUE(now.is_object());
        EXPECT_EQ(now["downs"], 208);
        const int step = now["step"].get<int>();
        EXPECT_GE(now["y"].get<double>(),
                  std::min(208.0 * step * 0.98, now["end"].get<double>() - 1))
            << now.dump();
        // Back up by twenty.
        const double down_at = now["y"].get<double>();
        press(d, "Prior", 20);
        now = where(d);
        EXPECT_NEAR(down_at - now["y"].get<double>(), 20.0 * step, step * 0.4) << now.dump();
        EXPECT_EQ(now["box"], 0) << now.dump();

        // A box the user clicked in is what the keys scroll; the page stays.
        d.js("scrollTo(0, 0);");
        d.pump(0.5);
        ASSERT_TRUE(
            press_x_button(GTK_WIDGET(d.view()), 1, 1280 - 150, 150, [&](double s) { d.pump(s); }));
        press(d, "Next", 3);
        now = where(d);
        EXPECT_GT(now["box"].get<double>(), 0) << now.dump();
        EXPECT_EQ(now["y"], 0) << now.dump();

        // A page that takes the keys for itself is not moved.
        d.js("location.href = '/library?prevent=1';");
        ASSERT_TRUE(
            d.wait_until([&] { return d.js("return location.search;", 2) == "\"?prevent=1\""; }));
        ASSERT_TRUE(
            d.wait_until([&] { return d.js("return document.readyState;", 2) == "\"complete\""; }));
        press(d, "Next", 10);
        now = where(d);
        EXPECT_EQ(now["downs"], 10) << now.dump();
        EXPECT_EQ(now["y"], 0) << now.dump();
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
