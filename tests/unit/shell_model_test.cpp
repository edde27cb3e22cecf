/*
 * Covers three small pieces of the shell that work without a real window: the label registry, a
 * callback that runs once, and the translation of extra mouse buttons into page events.
 */
#include <gtest/gtest.h>

#include "app/extra_mouse_buttons.h"
#include "app/window_registry.h"
#include "base/one_shot.h"

namespace quillora {
namespace {

TEST(WindowRegistry, BecomesEmptyWhenTheLastWindowLeaves) {
    WindowRegistry registry;
    // Only the addresses of these two integers are used, as stand-alone window handles.
    int main_window = 0, other = 0;
    registry.add("main", &main_window);
    registry.add("other", &other);
    EXPECT_EQ(registry.label_of(&other), "other");
    EXPECT_EQ(registry.find("main"), &main_window);
    // remove returns true only when it takes out the last window, so here "main" still keeps it
    // false.
    EXPECT_FALSE(registry.remove(&other));
    EXPECT_FALSE(registry.remove(&other));  // already gone: nothing changes
    EXPECT_TRUE(registry.remove(&main_window));
    EXPECT_TRUE(registry.empty());
}

TEST(OneShot, RunsAtMostOnceEvenWhenMoved) {
    int calls = 0;
    // The callback adds its argument, so the final 1 proves both that it ran once and that the
    // call with 5 did nothing.
    OneShot<int> respond([&](int v) { calls += v; });
    OneShot<int> moved = std::move(respond);
    respond(5);  // moved-from: nothing
    moved(1);
    moved(1);
    EXPECT_EQ(calls, 1);
    // Once run, the object tests as false.
    EXPECT_FALSE(moved);
}

TEST(ExtraMouseButtons, BackAndForwardBecomeDomButtonsThreeAndFour) {
    EXPECT_EQ(dom_button_for_pointer_button(8), 3);
    EXPECT_EQ(dom_button_for_pointer_button(9), 4);
    // Buttons outside 8 and 9 give an empty optional rather than a guessed number.
    for (unsigned other : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 10u}) {
        EXPECT_FALSE(dom_button_for_pointer_button(other)) << other;
    }
    SyntheticMouseEvent e;
    e.type = "mouseup";
    e.button = 4;
    // `buttons` is the mask of buttons still held and is independent of `button`, the one that
    // changed.
    e.buttons = 1;
    e.x = 10.5;
    e.y = 20;
    e.detail = 2;
    e.shift = true;
    const std::string js = synthetic_mouse_event_script(e);
    EXPECT_NE(js.find("new MouseEvent('mouseup'"), std::string::npos);
    EXPECT_NE(js.find("button: 4, buttons: 1, detail: 2"), std::string::npos) << js;
    EXPECT_NE(js.find("x = 10.5, y = 20"), std::string::npos) << js;
    EXPECT_NE(js.find("shiftKey: true"), std::string::npos);
    // Anything but the two event names falls back to mousedown; no text passes through.
    e.type = "x'); alert(1); ('";
    EXPECT_EQ(synthetic_mouse_event_script(e).find("alert"), std::string::npos);
}

}  // namespace
}  // namespace quillora
