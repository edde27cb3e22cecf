#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillora {

// True when the OpenGL renderer's name shows it draws on the CPU (Mesa's llvmpipe,
// softpipe or swrast, and the like). Without a renderer at all (nullopt) there is
// no GPU to draw with either.
bool is_software_renderer(std::optional<std::string_view> gl_renderer);

// True when the machine has a device a GPU's OpenGL driver draws through: a DRM
// render node among `dev_dri_entries` (the names in /dev/dri), or NVIDIA's own
// control device. Without one, OpenGL can only draw on the CPU, and that is known
// without making an OpenGL context (which costs start-up time). A display-only DRM
// device ("card0" of a virtual machine's framebuffer) has no render node.
bool has_gpu_device(std::span<const std::string> dev_dri_entries, bool nvidia_control_device);

// How the engine draws a view's pages.
enum class PageDrawing { OnCpu, Composited };

// With a GPU the engine composites, as it chooses itself. Without one, compositing
// through OpenGL drawn on the CPU costs memory and CPU time (a 1080p film took
// two and a half times the CPU time), so pages are drawn on the CPU until one
// asks for video frame callbacks: the engine serves `requestVideoFrameCallback`
// only while it composites, and players that draw subtitles in step with the
// film draw nothing without it. The view then composites for the rest of its life.
PageDrawing page_drawing_for(bool opengl_on_cpu, bool frame_callbacks_asked);

// The page's report that it asked for video frame callbacks; anything else is not
// that report.
bool is_frame_callbacks_report(std::string_view message);
inline constexpr std::size_t kMaxFrameCallbacksReportBytes = 16;

}  // namespace quillora
