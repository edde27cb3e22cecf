/*
 * Fills the compiled-in script templates with the values of one run, by replacing placeholders in
 * a copy of each template.
 */
#include "bridge/transport_script.h"

#include "base/script_text.h"
#include "bridge/bridge_request.h"
#include "generated/bridge/scripts_embedded.h"

namespace quillora {

std::string_view transport_template() {
    return embedded::kTransportTemplate;
}

std::string_view prepare_message_script() {
    return embedded::kPrepareMessageScript;
}

std::string render_transport_template(std::string_view script_template,
                                      std::string_view prepare_message,
                                      std::string_view platform_name, std::string_view invoke_key) {
    std::string script(script_template);
    // Goes in first and as plain source, so placeholders inside it are filled by the steps below.
    // The other values become JSON string literals.
    replace_all(script, kPrepareMessagePlaceholder, prepare_message);
    replace_all(script, kPlatformPlaceholder, json_string(platform_name));
    replace_all(script, kChannelFetchPlaceholder, json_string(kChannelFetchCommand));
    // Comes last, so no later replacement runs over the inserted key.
    replace_all(script, kInvokeKeyPlaceholder, json_string(invoke_key));
    return script;
}

std::string render_transport_script(std::string_view invoke_key) {
    return render_transport_template(transport_template(), prepare_message_script(), kPlatformName,
                                     invoke_key);
}

std::string render_message_relay_script(std::string_view invoke_key) {
    std::string script(embedded::kMessageRelayTemplate);
    // Inserted as a bare number, the same limit that read_scheme_body applies to scheme requests.
    replace_all(script, kMaxMessageLengthPlaceholder, std::to_string(kMaxBridgeBodyBytes));
    replace_all(script, kRelayEventPlaceholder, json_string(kRelayEvent));
    replace_all(script, kInvokeKeyPlaceholder, json_string(invoke_key));
    return with_message_handler(script, kPostMessageHandler);
}

}  // namespace quillora
