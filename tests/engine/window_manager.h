#pragma once

#include <glib.h>

typedef struct _GtkWindow GtkWindow;

namespace quillora::testing {

// A window manager (openbox) on the test's display for as long as it lives.
class WindowManager {
  public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool started() const { return pid_ > 0; }

  private:
    GPid pid_ = 0;
};

}  // namespace quillora::testing
