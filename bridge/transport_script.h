#pragma once

#include <string>
#include <string_view>

namespace quillora {

// Placeholders of the compiled-in transport template, replaced in this order.
inline constexpr std::string_view kPrepareMessagePlaceholder = "__QUILLORA_PREPARE_MESSAGE_FN__";
inline constexpr std::string_view kPlatformPlaceholder = "__QUILLORA_PLATFORM__";
inline constexpr std::string_view kChannelFetchPlaceholder = "__QUILLORA_CHANNEL_FETCH_COMMAND__";
inline constexpr std::string_view kInvokeKeyPlaceholder = "__QUILLORA_INVOKE_KEY__";

// The relay's template placeholders (the invoke key's is shared with the transport).
inline constexpr std::string_view kMaxMessageLengthPlaceholder = "__QUILLORA_MAX_MESSAGE_LENGTH__";
inline constexpr std::string_view kRelayEventPlaceholder = "__QUILLORA_RELAY_EVENT__";

// The document event that carries a bridge message from the page's post-message
// object to the relay in the program's own script world.
inline constexpr std::string_view kRelayEvent = "quillora-bridge-message";

// The one command that fetches data waiting on a channel.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__CHANNEL__|fetch";

// The platform name that page scripts see.
inline constexpr std::string_view kPlatformName = "linux";

std::string_view transport_template();
std::string_view prepare_message_script();

// Renders the command transport script for this run. The key ends up in exactly one
// place: a JSON string literal inside the script's private closure.
std::string render_transport_script(std::string_view invoke_key);

// Renders the message relay for this run: the script of the program's own script
// world that adds the invoke key to the page bridge's messages and posts them to
// the message handler. It never runs where page scripts can reach it.
std::string render_message_relay_script(std::string_view invoke_key);

// The same rendering over any template, so the replacement rules can be checked
// on their own.
std::string render_transport_template(std::string_view script_template,
                                      std::string_view prepare_message,
                                      std::string_view platform_name, std::string_view invoke_key);

}  // namespace quillora
