/*
 * Prints through stdio with an explicit length, so the view needs no terminator.
 */
#include "base/stderr_line.h"

#include <cstdio>

namespace quillora {

void write_stderr_line(std::string_view line) {
    (void)std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    (void)std::fflush(stderr);
}

}  // namespace quillora
