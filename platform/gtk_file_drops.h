#pragma once

typedef struct _GtkWidget GtkWidget;

namespace quillora::platform {

// File drags over `container` are taken by the shell before the web view below it
// sees them: the page is never told, and nothing is opened or navigated to.
void consume_file_drops(GtkWidget* container);

}  // namespace quillora::platform
