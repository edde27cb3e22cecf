/*
 * Compresses bytes with brotli in one call, for tests that need compressed input, and throws on
 * failure.
 */
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace quillora::testing {

inline std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
    // Goes in as the buffer's capacity and comes back as the compressed length.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               data.data(), &size, out.data())) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

}  // namespace quillora::testing
