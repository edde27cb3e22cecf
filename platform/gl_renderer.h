#pragma once

#include <optional>
#include <string>

namespace quillora::platform {

// The name of the OpenGL renderer GTK would draw with on the default display, or
// nullopt when there is no OpenGL. Main thread only.
std::optional<std::string> gl_renderer_name();

}  // namespace quillora::platform
