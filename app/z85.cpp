/*
 * Converts between bytes and Z85 text group by group, treating each group as one big-endian number
 * written in base 85. Both directions share one alphabet, which the decoder inverts into a lookup
 * table at compile time.
 */
#include "app/z85.h"

#include <array>

namespace quillora {

namespace {

constexpr std::array<int, 256> make_decode_table() {
    std::array<int, 256> table{};
    // Zero cannot mark a byte outside the alphabet, since it is the value of the digit '0'.
    table.fill(-1);
    for (std::size_t i = 0; i < kZ85Alphabet.size(); ++i) {
        table[static_cast<unsigned char>(kZ85Alphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr auto kDecode = make_decode_table();

}  // namespace

std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) |
                              (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        std::array<char, 5> group{};
        // Digits come out least significant first, so the group is filled from its end: the value
        // 86 becomes "00011".
        for (int d = 4; d >= 0; --d) {
            group[static_cast<std::size_t>(d)] = kZ85Alphabet[value % 85];
            value /= 85;
        }
        out.append(group.data(), group.size());
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
    if (text.size() % 5 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold, so 64 bits are needed
        // for the range check below to see the excess.
        std::uint64_t value = 0;
        for (std::size_t d = 0; d < 5; ++d) {
            const int digit = kDecode[static_cast<unsigned char>(text[i + d])];
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 85 + static_cast<std::uint64_t>(digit);
        }
        if (value > 0xffffffffULL) {
            return std::nullopt;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xff));
        }
    }
    return out;
}

}  // namespace quillora
