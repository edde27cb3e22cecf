#pragma once

#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace quillora::testing {

// Drags `uri_list` (text/uri-list) from a window of another X client onto
// `widget` at (x, y) and drops it there, speaking the XDND protocol as a file
// manager does. Gives true once the target has said the drop is finished.
bool drop_uris_onto(GtkWidget* widget, int x, int y, const std::string& uri_list,
                    const std::function<void(double)>& pump);

}  // namespace quillora::testing
