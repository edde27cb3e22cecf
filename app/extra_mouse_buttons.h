#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// The back and forward buttons (X buttons 8 and 9) as DOM button numbers 3 and 4.
std::optional<int> dom_button_for_pointer_button(unsigned button);

struct SyntheticMouseEvent {
    std::string_view type;  // "mousedown" or "mouseup"
    int button = 0;         // DOM numbering
    int buttons = 0;        // DOM bit mask of the buttons held after this event
    double x = 0;           // CSS pixels from the view's top left
    double y = 0;
    int detail = 1;  // click count
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};

// A page script that dispatches the event on the element under the pointer.
std::string synthetic_mouse_event_script(const SyntheticMouseEvent& event);

}  // namespace quillora
