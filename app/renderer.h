#pragma once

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

// How the view should draw the page it is about to load from `address`, drawing
// as `current` now. With a GPU the engine composites every page, as it chooses
// itself. Without one the built-in pages are drawn on the CPU: composited, the
// connect page painted 0.1 to 0.25 s later and took 60 MiB more. A server's page is
// composited from its start: only then does the engine serve
// requestVideoFrameCallback (players draw styled subtitles with it) and hand
// video frames on without waiting for the page's main thread; a view that began
// compositing while a film played took twice the CPU time. A view that
// composites goes on compositing.
PageDrawing page_drawing_for(bool opengl_on_cpu, std::string_view address, PageDrawing current);

}  // namespace quillora
