/*
 * Decompresses a whole Brotli stream in memory with the streaming decoder. The outer loop feeds
 * input pieces, the inner loop drains output, and the decoder's last result decides whether to go
 * on.
 */
#include "content/brotli_stream.h"

#include <brotli/decode.h>

#include <memory>

namespace quillora {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream,
                                                           std::size_t step) {
    // The deleter frees the decoder on every return path below.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(stream.size());
    std::vector<std::uint8_t> window(step);

    std::size_t offset = 0;
    // Starting in this state makes the first pass supply input.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    while (true) {
        std::size_t piece = 0;
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            if (offset == stream.size()) {
                return std::nullopt;  // the stream ended before its last block
            }
            // With the default step, 10000 bytes go in as 4096, 4096 and 1808.
            piece = std::min(step, stream.size() - offset);
        }
        const std::uint8_t* next_in = stream.data() + offset;
        std::size_t available_in = piece;
        // One input piece can expand to far more than one window, so the same piece is continued
        // until the decoder stops asking for room.
        do {
            std::uint8_t* next_out = window.data();
            std::size_t available_out = window.size();
            result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                   &available_out, &next_out, nullptr);
            // next_out has moved past the last byte written, so only the filled part of the window
            // is copied.
            out.insert(out.end(), window.data(), next_out);
        } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        // available_in now holds what the decoder left unread.
        offset += piece - available_in;
        if (result == BROTLI_DECODER_RESULT_ERROR) {
            return std::nullopt;
        }
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // One complete stream and nothing after it.
            if (available_in != 0 || offset != stream.size()) {
                return std::nullopt;
            }
            return out;
        }
    }
}

}  // namespace quillora
