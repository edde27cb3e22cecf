#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "bridge/bridge_request.h"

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

// What the post-message handler does with one message: hand the request on, write
// a text to the page's console (and answer nothing), or ignore the message.
struct ConsoleError {
    std::string text;
};
struct IgnoredMessage {};
using MessageOutcome = std::variant<BridgeRequest, ConsoleError, IgnoredMessage>;

// Every check of a message body: a body above kMaxBridgeBodyBytes is refused
// unread; a body or page URL that is not UTF-8, or a page URL with no origin, is
// ignored; a body nested deeper than kMaxBridgeJsonDepth is refused unparsed,
// and one that does not parse is reported on the console. Otherwise the
// request, with `page_url` as the URL that decides its origin. Safe on any thread.
MessageOutcome check_post_message(std::string_view body, std::string_view page_url);

// The console text for a message above kMaxBridgeBodyBytes.
std::string message_too_large_text();

// The script that hands an answer to the page's callback registry.
std::string answer_script(std::uint32_t callback_id, const Answer& answer);

// The script that writes a text to the page's console as an error.
std::string console_error_script(std::string_view text);

// The name under which the page bridge keeps its callback registry's run function.
inline constexpr std::string_view kRunCallbackFunction =
    "window.__QUILLORA_INTERNALS__.runCallback";

}  // namespace quillora
