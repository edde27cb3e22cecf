/*
 * Maps two extra pointer buttons to DOM button numbers and writes the script that replays a mouse
 * event in the page.
 */
#include "app/extra_mouse_buttons.h"

#include <cmath>
#include <sstream>

namespace quillora {

std::optional<int> dom_button_for_pointer_button(unsigned button) {
    switch (button) {
        case 8:
            return 3;
        case 9:
            return 4;
        default:
            return std::nullopt;
    }
}

std::string synthetic_mouse_event_script(const SyntheticMouseEvent& e) {
    // Only numbers and fixed words go into the script; the event type is one of two
    // literals, never page- or user-supplied text.
    const std::string_view type = e.type == "mouseup" ? "mouseup" : "mousedown";
    // NaN and infinity would print as words that are not JavaScript numbers, so they become 0.
    const auto number = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    std::ostringstream js;
    // The enclosing function keeps its constants out of the page's global scope, so the script can
    // run repeatedly. elementFromPoint gives null outside the viewport, hence the fallbacks. The
    // stream prints six significant digits, so 1234.567 arrives as 1234.57.
    js << "(() => { const x = " << number(e.x) << ", y = " << number(e.y)
       << "; const target = document.elementFromPoint(x, y) || document.body || "
          "document.documentElement; if (!target) return; "
       << "target.dispatchEvent(new MouseEvent('" << type
       << "', { bubbles: true, cancelable: true, composed: true, view: window, button: " << e.button
       << ", buttons: " << e.buttons << ", detail: " << e.detail
       << ", clientX: x, clientY: y, screenX: window.screenX + x, screenY: window.screenY + y, "
       << "ctrlKey: " << flag(e.ctrl) << ", shiftKey: " << flag(e.shift)
       << ", altKey: " << flag(e.alt) << ", metaKey: " << flag(e.meta) << " })); })();";
    return js.str();
}

}  // namespace quillora
