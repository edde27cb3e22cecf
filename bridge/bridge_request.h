#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/one_shot.h"

namespace quillora {

using HeaderList = std::vector<std::pair<std::string, std::string>>;
using Bytes = std::vector<std::uint8_t>;

// The bridge's own header names share one prefix word.
inline constexpr std::string_view kHeaderPrefix = "Ipc";
inline constexpr std::string_view kCallbackHeader = "Ipc-Callback";
inline constexpr std::string_view kErrorHeader = "Ipc-Error";
inline constexpr std::string_view kInvokeKeyHeader = "Ipc-Invoke-Key";
inline constexpr std::string_view kResponseHeader = "Ipc-Response";
inline constexpr std::string_view kChannelIdHeader = "Ipc-Channel-Id";

// The scheme and the script message handler that carry bridge requests.
inline constexpr std::string_view kCommandScheme = "ipc";
inline constexpr std::string_view kPostMessageHandler = "ipc";
// The program's own script world, where the message handler lives: page scripts
// run in another world and cannot reach it.
inline constexpr std::string_view kBridgeScriptWorld = "quillora-bridge";

// The largest body a bridge request may carry, on either channel: far above any
// real command's payload, far below what would keep the program busy parsing it.
inline constexpr std::size_t kMaxBridgeBodyBytes = std::size_t{16} * 1024 * 1024;

// The deepest nesting of arrays and objects a JSON body may have. A command's
// arguments are never deep, while a body of 16 MiB nested millions of levels
// keeps the parser busy for seconds and takes hundreds of MiB.
inline constexpr std::size_t kMaxBridgeJsonDepth = 128;

// True when JSON text opens arrays and objects more than `max_depth` deep, found
// in one pass without parsing (brackets inside strings do not count; the text
// need not be valid JSON).
bool json_nests_deeper_than(std::string_view text, std::size_t max_depth);

// The refusal text for a body nested deeper than kMaxBridgeJsonDepth.
std::string too_deep_text();

// One page-to-native request, from either channel.
struct BridgeRequest {
    std::string command;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    std::variant<nlohmann::json, Bytes> payload;
    HeaderList headers;
    std::string invoke_key;
    std::string url;  // decides the request's origin
};

// What the native side answers: success or failure, with JSON text or raw bytes.
struct Answer {
    bool ok = false;
    std::variant<std::string, Bytes> body;  // JSON text, or raw bytes

    static Answer refusal(std::string_view text);
};

using Responder = OneShot<Answer>;

// The first header of that name, compared without regard to ASCII case.
const std::string* find_header(const HeaderList& headers, std::string_view name);

// An unsigned 32-bit decimal number, with an optional leading "+"; nothing else.
bool parse_u32(std::string_view text, std::uint32_t& out);

}  // namespace quillora
