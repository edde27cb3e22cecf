#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace quillora::testing {

// What the X server shows of a window, in device pixels.
struct Capture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, rows top to bottom

    std::uint32_t at(int x, int y) const {
        return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
    }
};

// The window's pixels as the X server has them now (empty when it has none).
Capture capture_window(GtkWindow* window);

// Saves `capture` as screenshots/<name> in the working folder, for a person to
// look at.
void save_png(const Capture& capture, const std::string& name);

}  // namespace quillora::testing
