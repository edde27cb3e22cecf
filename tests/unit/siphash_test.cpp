/*
 * Checks the SipHash functions against known outputs, then the perfect hash that is built with a
 * 64-bit hash key. check_vectors drives the first part from tables of expected hex text. The
 * second part builds a layout, places the keys by it and looks them up again through
 * PerfectHashIndex.
 */
#include "content/siphash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/perfect_hash.h"
#include "content/perfect_hash_builder.h"
#include "siphash_vectors.h"

namespace quillora {
namespace {

// Together the two words are the 16 key bytes 00 to 0f, each word read lowest byte first.
constexpr std::uint64_t kK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

// Writes the lowest byte first, the order in which the expected texts are given: kK0 would come
// out as "0001020304050607". The 3-byte buffer holds two digits and the terminator.
std::string hex_le(std::uint64_t v) {
    std::string out;
    for (int i = 0; i < 8; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>((v >> (8 * i)) & 0xff));
        out += b;
    }
    return out;
}

// Byte i has the value i, so message(3) is 00 01 02.
std::vector<std::uint8_t> message(std::size_t n) {
    std::vector<std::uint8_t> m(n);
    for (std::size_t i = 0; i < n; ++i) {
        m[i] = static_cast<std::uint8_t>(i);
    }
    return m;
}

// The table index is also the message length, so entry 0 belongs to the empty message. N is
// deduced from both tables, which must be equally long to compile.
template <std::size_t N>
void check_vectors(int c, int d, const std::array<std::string_view, N>& out64,
                   const std::array<std::string_view, N>& out128) {
    for (std::size_t n = 0; n < N; ++n) {
        const auto m = message(n);
        EXPECT_EQ(hex_le(siphash64(c, d, kK0, kK1, m)), out64[n]) << "length " << n;
        const Hash128 h = siphash128(c, d, kK0, kK1, m);
        // The 128-bit result is h1 followed by h2, each lowest byte first.
        EXPECT_EQ(hex_le(h.h1) + hex_le(h.h2), out128[n]) << "length " << n;
    }
}

TEST(SipHash, MatchesTheReferenceVectorsFor24) {
    check_vectors(2, 4, kSip24Out64, kSip24Out128);
}

TEST(SipHash, MatchesAnIndependentImplementationFor13) {
    check_vectors(1, 3, kSip13Out64, kSip13Out128);
}

TEST(SipHash, MatchesThePapersWorkedExample) {
    EXPECT_EQ(siphash64(2, 4, kK0, kK1, message(15)), 0xa129ca6149be45e5ULL);
}

TEST(PerfectHash, OneKeyTakesTheFixedKeyAndTheZeroDisplacement) {
    // With a single key there is nothing to collide with, so the given hash key must be kept and
    // not exchanged for another.
    const auto keyed = build_perfect_hash_from(0xf450ea7fa0733236ULL, {"/index.html"});
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->hash_key, 0xf450ea7fa0733236ULL);
    ASSERT_EQ(keyed->layout.displacements.size(), 1u);
    EXPECT_EQ(keyed->layout.displacements[0].d1, 0u);
    EXPECT_EQ(keyed->layout.displacements[0].d2, 0u);
}

struct Named {
    std::string key;
};

TEST(PerfectHash, EveryKeyLandsOnItsOwnEntryAndStrangersAreAbsent) {
    std::vector<std::string> keys;
    for (int i = 0; i < 60; ++i) {
        keys.push_back("/assets/file-" + std::to_string(i) + ".js");
    }
    const auto keyed = build_perfect_hash_from(0xf450ea7fa0733236ULL, keys);
    ASSERT_TRUE(keyed);
    const std::uint64_t hash_key = keyed->hash_key;
    const auto* layout = &keyed->layout;
    // There are as many entries as keys, so if no two keys share an entry, no entry stays unused.
    std::vector<Named> entries(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // slot_of_key maps a key's position in the input to its entry. Every key here is
        // non-empty, so a filled entry means a collision.
        ASSERT_TRUE(entries[layout->slot_of_key[i]].key.empty()) << "two keys on one entry";
        entries[layout->slot_of_key[i]].key = keys[i];
    }
    struct View {
        std::string_view key;
    };
    std::vector<View> views;
    for (const auto& e : entries) {
        // The views point into the strings held by `entries`, which must not change or go away
        // while the index is in use.
        views.push_back({e.key});
    }
    const PerfectHashIndex<View> index{hash_key, layout->displacements, views};
    for (const auto& key : keys) {
        const View* found = index.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->key, key);
    }
    // A perfect hash gives some entry even for a string it was not built from, so a stranger is
    // only told apart by comparing keys.
    EXPECT_EQ(index.find("/assets/file-60.js"), nullptr);
    EXPECT_EQ(index.find(""), nullptr);
}

}  // namespace
}  // namespace quillora
