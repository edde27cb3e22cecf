#pragma once

#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace quillora::testing {

// Moves the X pointer over `widget` to (x, y), as a real mouse would.
bool move_x_pointer(GtkWidget* widget, int x, int y, const std::function<void(double)>& pump);

// Moves the X pointer over `widget` at (x, y) and presses and releases `button`
// through the XTEST extension, as a real mouse would. `pump` runs the main loop.
bool press_x_button(GtkWidget* widget, unsigned button, int x, int y,
                    const std::function<void(double)>& pump);

// Gives the widget's X window the keyboard focus, the way a click on it would.
bool focus_x_window(GtkWidget* widget, const std::function<void(double)>& pump);

// Presses and releases one key (an X keysym name such as "Tab", "Return" or "a")
// with the given modifiers held ("Control_L", "Shift_L", "Alt_L").
bool press_x_key(GtkWidget* widget, const std::string& keysym_name,
                 std::initializer_list<const char*> modifiers,
                 const std::function<void(double)>& pump);

// Types printable ASCII text key by key, holding Shift where the keymap needs it.
bool type_x_text(GtkWidget* widget, const std::string& text,
                 const std::function<void(double)>& pump);

}  // namespace quillora::testing
