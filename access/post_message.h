#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "access/bridge_request.h"

namespace quillora {

// A parsed post-message body: the bridge request (without its URL, which the
// caller knows) and whether the page had given up on the command scheme.
struct PostMessage {
    BridgeRequest request;
    bool custom_protocol_blocked = false;
};

// Parses the JSON object the page bridge posts: "cmd", "callback", "error",
// "payload" and "__INVOKE_KEY__" must each appear once; "options" is optional.
// Gives the message, or the parser's error text.
std::variant<PostMessage, std::string> parse_post_message(std::string_view body);

// The script that hands an answer to the page's callback registry.
std::string answer_script(std::uint32_t callback_id, const Answer& answer);

// The script that writes a text to the page's console as an error.
std::string console_error_script(std::string_view text);

// The name under which the page bridge keeps its callback registry's run function.
inline constexpr std::string_view kRunCallbackFunction =
    "window.__QUILLORA_INTERNALS__.runCallback";

}  // namespace quillora
