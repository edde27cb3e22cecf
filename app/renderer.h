#pragma once

#include <optional>
#include <string_view>

namespace quillora {

// True when the OpenGL renderer's name shows it draws on the CPU (Mesa's llvmpipe,
// softpipe or swrast, and the like). Without a renderer at all (nullopt) there is
// no GPU to draw with either.
bool is_software_renderer(std::optional<std::string_view> gl_renderer);

}  // namespace quillora
