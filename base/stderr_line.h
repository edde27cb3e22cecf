#pragma once

#include <string_view>

namespace quillora {

// Writes `line` and a newline to standard error at once, so that the line is
// there even if the process ends right after.
void write_stderr_line(std::string_view line);

}  // namespace quillora
