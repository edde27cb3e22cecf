/*
 * Turns the text a page posts into a BridgeRequest, and builds the script text that carries
 * answers and errors back. check_post_message is the way in: it tests size, encoding, page URL and
 * nesting before parse_post_message reads the fields. The result is a request, an error for the
 * page's console, or a message ignored without a word.
 */
#include "bridge/post_message.h"

#include "base/script_text.h"
#include "base/url_text.h"
#include "bridge/url_origin.h"

#include <array>
#include <optional>
#include <set>
#include <vector>

namespace quillora {
namespace {

using nlohmann::json;

// Serves two checks: all of these but "options" must be present, and none may appear twice.
constexpr std::array<std::string_view, 6> kFields = {"cmd",     "callback", "error",
                                                     "payload", "options",  "__INVOKE_KEY__"};
constexpr std::array<std::string_view, 2> kOptionFields = {"headers", "customProtocolIpcBlocked"};

std::string backticked(std::string_view field) {
    return "`" + std::string(field) + "`";
}

bool is_tracked(std::string_view key, std::span<const std::string_view> fields) {
    for (std::string_view f : fields) {
        if (f == key)
            return true;
    }
    return false;
}

// Watches the parse for a field of the message, or of its options, given twice:
// the parsed value would silently keep the last one.
struct DuplicateWatch {
    // Grows and shrinks together with last_key, one element per open object. Arrays add no level,
    // so the size tells how deep in objects the parser is.
    std::vector<std::set<std::string>> seen;  // keys per open object
    std::vector<std::string> last_key;        // the key that opened each level
    std::optional<std::string> duplicate;

    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                seen.emplace_back();
                last_key.push_back(depth > 0 && !last_key.empty() ? current_key : "");
                break;
            case json::parse_event_t::object_end:
                if (!seen.empty())
                    seen.pop_back();
                if (!last_key.empty())
                    last_key.pop_back();
                break;
            case json::parse_event_t::key: {
                current_key = parsed.get<std::string>();
                const bool top = seen.size() == 1;
                const bool options = seen.size() == 2 && last_key.back() == "options";
                // insert reports false for a key already in the set, so {"cmd":"a","cmd":"b"}
                // records "cmd". Only the first duplicate is kept.
                if (!duplicate && !seen.empty() &&
                    ((top && is_tracked(current_key, kFields)) ||
                     (options && is_tracked(current_key, kOptionFields))) &&
                    !seen.back().insert(current_key).second) {
                    duplicate = current_key;
                }
                break;
            }
            default:
                break;
        }
        // Returning true keeps the value; false would make the parser discard it.
        return true;
    }

    std::string current_key;
};

// Accepts 0 to 4294967295; 4294967296, -1 and 1.0 give nullopt. The parser stores non-negative
// integers as unsigned, but "-0" arrives as a signed zero, which the second branch takes.
std::optional<std::uint32_t> as_u32(const json& value) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xffffffffULL) {
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer() && !value.is_number_unsigned() &&
        value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 0xffffffffLL) {
        return static_cast<std::uint32_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

}  // namespace

std::variant<PostMessage, std::string> parse_post_message(std::string_view body) {
    DuplicateWatch watch;
    json root;
    try {
        // std::ref matters: the parser keeps a copy of its callback, and without it the duplicate
        // would be recorded in that copy.
        root = json::parse(body, std::ref(watch));
    } catch (const json::exception& e) {
        return std::string(e.what());
    }
    if (watch.duplicate) {
        return "duplicate field " + backticked(*watch.duplicate);
    }
    if (!root.is_object()) {
        return std::string("invalid type: expected a message object");
    }
    // Must precede the root[...] reads below, which would insert a null for an absent key. A field
    // that is present but null passes here, so a null payload is accepted.
    for (std::string_view field : kFields) {
        if (field != "options" && !root.contains(field)) {
            return "missing field " + backticked(field);
        }
    }
    PostMessage out;
    BridgeRequest& request = out.request;
    const json& cmd = root["cmd"];
    if (!cmd.is_string()) {
        return "invalid type for " + backticked("cmd") + ": expected a string";
    }
    request.command = cmd.get<std::string>();
    for (auto [field, target] :
         {std::pair{"callback", &request.callback}, std::pair{"error", &request.error}}) {
        const auto id = as_u32(root[field]);
        if (!id) {
            return "invalid value for " + backticked(field) +
                   ": expected a 32-bit unsigned integer";
        }
        *target = *id;
    }
    const json& key = root["__INVOKE_KEY__"];
    if (!key.is_string()) {
        return "invalid type for " + backticked("__INVOKE_KEY__") + ": expected a string";
    }
    request.invoke_key = key.get<std::string>();
    // Moved, never copied: copying a JSON value recurses once per level of nesting,
    // and a page can nest as deep as it likes.
    request.payload = std::move(root["payload"]);

    // Absent and null mean the same for options and for both fields inside it: the defaults stay.
    if (const auto options = root.find("options"); options != root.end() && !options->is_null()) {
        if (!options->is_object()) {
            return "invalid type for " + backticked("options") + ": expected an object";
        }
        if (const auto headers = options->find("headers");
            headers != options->end() && !headers->is_null()) {
            if (!headers->is_object()) {
                return "invalid type for " + backticked("headers") + ": expected an object";
            }
            // The JSON object is sorted by key, so headers come out in name order, not in the
            // order sent.
            for (const auto& [name, value] : headers->items()) {
                if (!value.is_string()) {
                    return "invalid type for header " + backticked(name) + ": expected a string";
                }
                request.headers.emplace_back(name, value.get<std::string>());
            }
        }
        if (const auto blocked = options->find("customProtocolIpcBlocked");
            blocked != options->end() && !blocked->is_null()) {
            if (!blocked->is_boolean()) {
                return "invalid type for " + backticked("customProtocolIpcBlocked") +
                       ": expected a boolean";
            }
            out.custom_protocol_blocked = blocked->get<bool>();
        }
    }
    return out;
}

std::string message_too_large_text() {
    return "message is larger than " + std::to_string(kMaxBridgeBodyBytes) + " bytes";
}

// The size test comes first so that an oversized body is never scanned; exactly
// kMaxBridgeBodyBytes still passes. The nesting test must come before the parse, which would
// otherwise build the whole deep tree.
MessageOutcome check_post_message(std::string_view body, std::string_view page_url) {
    if (body.size() > kMaxBridgeBodyBytes) {
        return ConsoleError{message_too_large_text()};
    }
    if (!is_valid_utf8(body) || !is_valid_utf8(page_url) || !parse_url_origin(page_url)) {
        return IgnoredMessage{};
    }
    if (json_nests_deeper_than(body, kMaxBridgeJsonDepth)) {
        return ConsoleError{too_deep_text()};
    }
    auto parsed = parse_post_message(body);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        return ConsoleError{std::move(*error)};
    }
    // Only the request is passed on; custom_protocol_blocked is dropped here.
    BridgeRequest request = std::move(std::get<PostMessage>(parsed).request);
    // The URL comes from the caller, never from the message, so a page cannot state its own
    // origin.
    request.url = page_url;
    return request;
}

// A text body goes in unquoted and must already be a valid script expression. Bytes become an
// array of numbers: 1 and 255 for callback 7 end in "(7, [1,255])".
std::string answer_script(std::uint32_t callback_id, const Answer& answer) {
    std::string value;
    if (const auto* text = std::get_if<std::string>(&answer.body)) {
        value = *text;
    } else {
        value = json(std::get<Bytes>(answer.body)).dump();
    }
    return std::string(kRunCallbackFunction) + "(" + std::to_string(callback_id) + ", " + value +
           ")";
}

// Quoting through json_string keeps the text an argument, whatever characters it holds.
std::string console_error_script(std::string_view text) {
    return "console.error(" + json_string(text) + ")";
}

}  // namespace quillora
