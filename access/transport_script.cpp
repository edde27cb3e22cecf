/*
 * Turns the transport template into a script by filling its placeholders, one with script source
 * and the others with JSON string literals. render_transport_script supplies the embedded texts
 * and the platform name.
 */
#include "access/transport_script.h"

#include <nlohmann/json.hpp>

#include "access/scripts_embedded.h"

namespace quillora {

namespace {

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    std::size_t at = 0;
    // `what` must not be empty: it would match at every position and the loop would not end.
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        // Steps over the inserted text, so a replacement that contains `what` is not expanded
        // again.
        at += with.size();
    }
}

std::string json_string(std::string_view text) {
    // dump() adds the quotes and escapes; it throws on text that is not valid UTF-8.
    return nlohmann::json(std::string(text)).dump();
}

}  // namespace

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
    // Goes in first, as source, so placeholders inside it are filled by the replacements below.
    replace_all(script, kPrepareMessagePlaceholder, prepare_message);
    replace_all(script, kPlatformPlaceholder, json_string(platform_name));
    replace_all(script, kChannelFetchPlaceholder, json_string(kChannelFetchCommand));
    replace_all(script, kInvokeKeyPlaceholder, json_string(invoke_key));
    return script;
}

std::string render_transport_script(std::string_view invoke_key) {
    return render_transport_template(transport_template(), prepare_message_script(), kPlatformName,
                                     invoke_key);
}

}  // namespace quillora
