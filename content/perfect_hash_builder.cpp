/*
 * Builds the tables that PerfectHashIndex reads: a displacement pair for each bucket and an entry
 * index for each key. Keys are hashed into buckets, and a search then finds a pair for each bucket
 * that sends its keys to entries still free. If a bucket has no such pair, the whole attempt is
 * dropped and build_perfect_hash_from starts over under another hash key.
 */
#include "content/perfect_hash_builder.h"

#include <algorithm>
#include <numeric>

namespace quillora {

namespace {

constexpr std::size_t kKeysPerBucket = 5;
constexpr int kKeyAttempts = 1000;

std::uint64_t next_key(std::uint64_t& state) {
    // splitmix64: a fixed, well-spread sequence.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

// Hash and displace: fill the fullest buckets first, each with the first
// displacement pair that puts all of its keys on free entries.
std::optional<PerfectHashLayout> build_perfect_hash(std::uint64_t hash_key,
                                                    const std::vector<std::string>& keys) {
    const std::size_t n = keys.size();
    PerfectHashLayout layout;
    if (n == 0) {
        return layout;
    }
    // Rounds up, so there is at least one bucket: 12 keys give (12 + 4) / 5 = 3.
    const std::size_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;
    std::vector<KeyHashes> hashes;
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
        hashes.push_back(key_hashes(hash_key, keys[i]));
        // This must stay the same choice as in PerfectHashIndex::find, which takes g modulo the
        // number of displacements.
        buckets[hashes[i].g % bucket_count].push_back(i);
    }
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    // Full buckets are hardest to place, so they go while most entries are free. The stable sort
    // keeps equal buckets in index order, which makes the layout repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return buckets[a].size() > buckets[b].size();
    });

    layout.displacements.resize(bucket_count);
    layout.slot_of_key.assign(n, 0);
    std::vector<bool> taken(n, false);
    const auto entries = static_cast<std::uint32_t>(n);
    std::vector<std::uint32_t> slots;
    for (std::size_t b : order) {
        bool placed = false;
        for (std::uint32_t d2 = 0; d2 < entries && !placed; ++d2) {
            for (std::uint32_t d1 = 0; d1 < entries && !placed; ++d1) {
                slots.clear();
                bool fits = true;
                for (std::size_t k : buckets[b]) {
                    // With f1 = 7, f2 = 3, d1 = 2, d2 = 1 and 5 entries, the slot is (1 + 14 + 3)
                    // % 5 = 3.
                    const std::uint32_t slot = displaced_index(hashes[k], {d1, d2}, entries);
                    // Entries are marked taken only once the whole bucket fits, so clashes between
                    // its own keys are looked for in slots.
                    if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                        fits = false;
                        break;
                    }
                    slots.push_back(slot);
                }
                if (!fits) {
                    continue;
                }
                for (std::size_t j = 0; j < slots.size(); ++j) {
                    taken[slots[j]] = true;
                    layout.slot_of_key[buckets[b][j]] = slots[j];
                }
                layout.displacements[b] = {d1, d2};
                placed = true;
            }
        }
        if (!placed) {
            // Equal keys hash alike and clash under every pair, so duplicates always end here.
            return std::nullopt;
        }
    }
    return layout;
}

std::optional<KeyedLayout> build_perfect_hash_from(std::uint64_t preferred,
                                                   const std::vector<std::string>& keys) {
    std::uint64_t state = preferred;
    // The preferred key itself is tried first; the generator supplies keys only from the second
    // attempt on.
    std::uint64_t key = preferred;
    for (int attempt = 0; attempt < kKeyAttempts; ++attempt) {
        if (auto layout = build_perfect_hash(key, keys)) {
            return KeyedLayout{key, std::move(*layout)};
        }
        key = next_key(state);
    }
    return std::nullopt;
}

}  // namespace quillora
