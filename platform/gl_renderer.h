#pragma once

#include <optional>
#include <string>

namespace quillora::platform {

// The name of the OpenGL renderer GTK would draw with on the default display, or
// nullopt when there is no OpenGL. Main thread only.
std::optional<std::string> gl_renderer_name();

// True when OpenGL on the default display is drawn on the CPU (or missing), so
// that drawing with OpenGL would only add work. Asked once per process. A machine
// without a GPU device is answered from /dev alone; with one, an OpenGL context
// is made to read the renderer's name. Main thread only.
bool opengl_draws_on_cpu();

// On a machine without a GPU, where OpenGL could only draw on the CPU, has GTK
// draw the window with cairo: compositing it through OpenGL cost about twice the
// CPU time while a film plays. GTK still prepares OpenGL when it opens the
// display (about 170 ms of the main thread here): without it the engine can
// never composite a page, and a page then gets no video frame callbacks. Changes
// the environment, so it runs before any other thread starts.
void draw_window_with_cairo_without_gpu();

}  // namespace quillora::platform
