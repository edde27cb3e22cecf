#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Z85 as ZeroMQ RFC 32 defines it: four bytes become five printable characters.
inline constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Returns nothing when the input length is not a multiple of four.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// Returns nothing when the text length is not a multiple of five, a character is
// outside the alphabet, or a group exceeds 32 bits.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace quillora
