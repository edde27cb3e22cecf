/*
 * Checks the Z85 codec, which turns each four bytes into five characters and back, and the invoke
 * keys built on it. The codec is tested first against fixed values, round trips and bad input; the
 * key tests then use its decoder and alphabet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/invoke_key.h"
#include "app/z85.h"

namespace quillora {
namespace {

TEST(Z85, EncodesTheRfcExample) {
    const std::vector<std::uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(bytes), "HelloWorld");
    EXPECT_EQ(z85_decode("HelloWorld"), bytes);
}

TEST(Z85, RoundTripsEdgeValuesAndRandomBytes) {
    // The fixed seed repeats the same bytes on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::vector<std::vector<std::uint8_t>> inputs = {
        {}, {0, 0, 0, 0}, {0xff, 0xff, 0xff, 0xff}, {0x00, 0x00, 0x00, 0x01}};
    for (int i = 0; i < 50; ++i) {
        // Lengths run from 0 to 32 in steps of four, since the encoder refuses a partial group.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(4 * (i % 9)));
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(rng());
        }
        inputs.push_back(bytes);
    }
    for (const auto& bytes : inputs) {
        const auto text = z85_encode(bytes);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), bytes.size() / 4 * 5);
        EXPECT_EQ(z85_decode(*text), bytes);
    }
    EXPECT_EQ(z85_encode(std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff}), "%nSc0");
}

TEST(Z85, RejectsMalformedInput) {
    EXPECT_FALSE(z85_encode(std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(z85_decode("Hell"));    // not a multiple of five
    EXPECT_FALSE(z85_decode("Hel\"o"));  // outside the alphabet
    // %nSc0 is 2^32 - 1, so one more in the last digit no longer fits four bytes.
    EXPECT_FALSE(z85_decode("%nSc1"));   // above 2^32 - 1
}

TEST(InvokeKey, IsTwentyAlphabetCharactersThatDecodeToSixteenBytes) {
    const std::string a = new_invoke_key();
    const std::string b = new_invoke_key();
    for (const auto& key : {a, b}) {
        ASSERT_EQ(key.size(), kInvokeKeyLength);
        EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) {
            return kZ85Alphabet.find(c) != std::string_view::npos;
        })) << key;
        const auto bytes = z85_decode(key);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), kInvokeKeyEntropyBytes);
    }
    // Two random 16-byte keys practically never match, so equality means the generator repeats
    // itself.
    EXPECT_NE(a, b);
}

TEST(InvokeKey, EncodesItsBytesMostSignificantFirst) {
    std::array<std::uint8_t, 16> bytes{};
    // Byte 3 is the lowest of its group: read in the opposite order, it would count as 2^24 and
    // not give 00001.
    bytes[3] = 1;  // first group is the value 1
    bytes[12] = bytes[13] = bytes[14] = bytes[15] = 0xff;
    EXPECT_EQ(invoke_key_from_bytes(bytes),
              "00001"
              "00000"
              "00000"
              "%nSc0");
}

}  // namespace
}  // namespace quillora
