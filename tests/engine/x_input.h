#pragma once

#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace quillora::testing {

// Moves the X pointer over `widget` at (x, y) and presses and releases `button`
// through the XTEST extension, as a real mouse would. `pump` runs the main loop.
bool press_x_button(GtkWidget* widget, unsigned button, int x, int y,
                    const std::function<void(double)>& pump);

}  // namespace quillora::testing
