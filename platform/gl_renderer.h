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

// On a machine without a GPU, where OpenGL could only draw on the CPU, draws on
// the CPU directly where that is the cheaper way: GTK draws the window with cairo
// (compositing it through OpenGL cost about twice the CPU time while a film
// plays), and the engine paints the layers of the pages it composites with its
// own CPU painter, not through OpenGL (a 1080p film took 0.73 to 0.86 s of CPU a
// second so, against 0.94 to 1.03 drawn without compositing). GTK still prepares
// OpenGL: without it the engine can composite no page at all. What OpenGL still
// draws (the engine's compositing) runs on one thread of the software driver
// (a 1080p film: 0.81 s a second against 1.00 on its default of a thread per
// core), and films go through the engine's own video sink rather than its
// OpenGL one, which on the software driver cost more CPU and 85 MiB. Changes
// the environment, so it runs before any other thread starts.
void draw_on_the_cpu_without_gpu();

}  // namespace quillora::platform
