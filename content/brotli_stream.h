#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillora {

// Decodes one complete Brotli stream, feeding at most `step` bytes at a time and
// draining output through a buffer of the same size. A malformed stream, one that
// ends early, or bytes after its end give nothing.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream,
                                                           std::size_t step = 4096);

}  // namespace quillora
