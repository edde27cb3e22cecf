#pragma once

#include <string>
#include <string_view>

namespace quillora {

// Each "%" followed by two hex digits becomes that byte; any other "%" stays.
std::string percent_decode_lenient(std::string_view text);

// Reads bytes as UTF-8, replacing each maximal invalid subsequence with U+FFFD
// (the web platform's decoding rule). Valid UTF-8 passes unchanged.
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// An ASCII letter in lower case; every other byte as it is.
inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when every byte is visible ASCII (0x21..0x7e), a space or a tab: what an
// HTTP header value may hold here.
bool is_visible_header_text(std::string_view value);

}  // namespace quillora
