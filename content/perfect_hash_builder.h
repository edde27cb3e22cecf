#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/perfect_hash.h"

namespace quillora {

struct PerfectHashLayout {
    std::vector<Displacement> displacements;
    std::vector<std::uint32_t> slot_of_key;  // where each key (in input order) lands
};

// Chooses displacement pairs so that each of `keys` (all distinct) lands on its own
// entry; nothing when no pair works for some bucket under this hash key.
std::optional<PerfectHashLayout> build_perfect_hash(std::uint64_t hash_key,
                                                    const std::vector<std::string>& keys);

struct KeyedLayout {
    std::uint64_t hash_key = 0;
    PerfectHashLayout layout;
};

// Tries `preferred` first and then a fixed sequence of other hash keys, so that the
// same keys always give the same table. Nothing only if every attempt fails.
std::optional<KeyedLayout> build_perfect_hash_from(std::uint64_t preferred,
                                                   const std::vector<std::string>& keys);

}  // namespace quillora
