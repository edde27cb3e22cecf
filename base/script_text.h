#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillora {

// Replaces every occurrence of `what` in `text`; replacements are not rescanned.
inline void replace_all(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) {
        text.replace(at, what.size(), with);
    }
}

// `text` as a JSON string literal, which is also a JavaScript string literal.
// Invalid UTF-8 becomes U+FFFD rather than an error.
inline std::string json_string(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A page script that posts to a script-message handler names it
// `window.webkit.messageHandlers[__QUILLORA_HANDLER__]`; the program fills in the
// name it registers, so that the name has one home.
inline std::string with_message_handler(std::string_view script, std::string_view handler) {
    std::string text(script);
    replace_all(text, "__QUILLORA_HANDLER__", json_string(handler));
    return text;
}

}  // namespace quillora
