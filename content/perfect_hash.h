#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "content/siphash.h"

namespace quillora {

// The three numbers a key contributes to a displacement-based perfect hash:
// g picks the displacement pair, f1 and f2 mix with it into an entry index.
struct KeyHashes {
    std::uint32_t g = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};

struct Displacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

inline KeyHashes key_hashes(std::uint64_t hash_key, std::string_view key) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    const Hash128 h = siphash128(1, 3, 0, hash_key, bytes);
    return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
            static_cast<std::uint32_t>(h.h2)};
}

inline std::uint32_t displaced_index(const KeyHashes& h, Displacement d, std::uint32_t entries) {
    // Unsigned 32-bit arithmetic wraps, which is the intended mixing.
    return (d.d2 + h.f1 * d.d1 + h.f2) % entries;
}

// A static map whose entries each have a `key`; lookup costs one keyed hash and one
// key comparison.
template <class Entry>
struct PerfectHashIndex {
    std::uint64_t hash_key = 0;
    std::span<const Displacement> displacements;
    std::span<const Entry> entries;

    const Entry* find(std::string_view key) const {
        if (displacements.empty() || entries.empty()) {
            return nullptr;
        }
        const KeyHashes h = key_hashes(hash_key, key);
        const Displacement d =
            displacements[h.g % static_cast<std::uint32_t>(displacements.size())];
        const Entry& entry =
            entries[displaced_index(h, d, static_cast<std::uint32_t>(entries.size()))];
        return entry.key == key ? &entry : nullptr;
    }
};

}  // namespace quillora
