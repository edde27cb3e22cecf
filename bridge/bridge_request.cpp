/*
 * Helpers for reading bridge requests and wording refusals: header lookup, strict number parsing
 * and a nesting check that works on raw text. They keep no state between calls.
 */
#include "bridge/bridge_request.h"

#include <algorithm>

#include "base/script_text.h"
#include "base/url_text.h"

namespace quillora {

Answer Answer::refusal(std::string_view text) {
    // The text becomes a JSON string, since a string body in an Answer holds JSON.
    return {false, json_string(text)};
}

const std::string* find_header(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(),
                       [&](char a, char b) { return ascii_lower(a) == ascii_lower(b); })) {
            // Points into the caller's list, so it is valid only while that list is unchanged.
            return &value;
        }
    }
    return nullptr;
}

bool parse_u32(std::string_view text, std::uint32_t& out) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so value stays far below the 64-bit limit however long the
        // text is. "4294967295" passes, "4294967296" fails, and out is left untouched on failure.
        if (value > 0xffffffffULL) {
            return false;
        }
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool json_nests_deeper_than(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::string too_deep_text() {
    return "message is nested deeper than " + std::to_string(kMaxBridgeJsonDepth) + " levels";
}

}  // namespace quillora
