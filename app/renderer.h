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

// GTK's debug flags (the GDK_DEBUG list, separated by commas, colons, semicolons
// or spaces; unset is nullopt) with "gl-disable" added, which keeps GTK from
// probing OpenGL when it opens the display.
std::string with_gl_disabled(std::optional<std::string_view> gdk_debug);

}  // namespace quillora
