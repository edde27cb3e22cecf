/*
 * Decodes percent escapes, and checks or repairs text byte by byte. Both UTF-8 functions walk
 * their input through utf8_step, which judges one sequence at a time and spans at least one byte,
 * so their loops always advance. Percent decoding does not check the bytes it produces, which may
 * be invalid UTF-8.
 */
#include "base/url_text.h"

namespace quillora {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string percent_decode_lenient(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" has size 3 and i + 2 is 2, so it becomes
        // "A", while a trailing "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

namespace {

// The UTF-8 sequence that starts at `i`: whether it is valid, and how many bytes
// it spans (for an invalid one, its valid prefix plus the first bad byte, at
// least one byte, so that the prefix counts as one error).
struct Utf8Step {
    bool valid;
    std::size_t length;
};

Utf8Step utf8_step(std::string_view bytes, std::size_t i) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const unsigned char c = s[i];
    if (c < 0x80) {
        return {true, 1};
    }
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xbf;  // allowed range of the second byte
    // 0xc0 and 0xc1 could only begin overlong forms of ASCII, so they fall through to the invalid
    // case.
    if (c >= 0xc2 && c <= 0xdf) {
        need = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
        need = 2;
        // The narrowed second byte shuts out overlong forms after 0xe0 and 0xf0, surrogates after
        // 0xed, and values above U+10FFFF after 0xf4.
        if (c == 0xe0) {
            lo = 0xa0;
        } else if (c == 0xed) {
            hi = 0x9f;
        }
    } else if (c >= 0xf0 && c <= 0xf4) {
        need = 3;
        if (c == 0xf0) {
            lo = 0x90;
        } else if (c == 0xf4) {
            hi = 0x8f;
        }
    } else {
        return {false, 1};
    }
    std::size_t j = 1;
    for (; j <= need && i + j < n; ++j) {
        const unsigned char b = s[i + j];
        const unsigned char low = j == 1 ? lo : 0x80;
        const unsigned char high = j == 1 ? hi : 0xbf;
        if (b < low || b > high) {
            break;
        }
    }
    // Here j counts the accepted bytes, lead included: E2 82 41 stops with j = 2, so the caller
    // reads 41 next as a character of its own.
    return {j == need + 1, j};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Step step = utf8_step(bytes, i);
        if (step.valid) {
            out.append(bytes.substr(i, step.length));
        } else {
            out += kReplacement;
        }
        i += step.length;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Step step = utf8_step(bytes, i);
        if (!step.valid) {
            return false;
        }
        i += step.length;
    }
    return true;
}

// An empty value passes; bytes from 0x80 up do not, so text beyond ASCII is refused even when it
// is valid UTF-8.
bool is_visible_header_text(std::string_view value) {
    for (unsigned char c : value) {
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7e))) {
            return false;
        }
    }
    return true;
}

}  // namespace quillora
