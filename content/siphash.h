#pragma once

#include <cstdint>
#include <span>

namespace quillora {

struct Hash128 {
    std::uint64_t h1 = 0;  // first eight output bytes, little-endian
    std::uint64_t h2 = 0;  // last eight output bytes, little-endian
    bool operator==(const Hash128&) const = default;
};

// SipHash with a chosen number of compression and finalisation rounds. The
// reference function is SipHash-2-4; the asset index uses SipHash-1-3.
std::uint64_t siphash64(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                        std::span<const std::uint8_t> data);
Hash128 siphash128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                   std::span<const std::uint8_t> data);

}  // namespace quillora
