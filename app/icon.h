#pragma once

#include <cstdint>
#include <span>

namespace quillora {

// RGBA pixels, 8 bits a channel, rows top to bottom without padding.
struct IconImage {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The compiled-in 32 x 32 window icon, drawn at build time.
IconImage default_window_icon();

}  // namespace quillora
