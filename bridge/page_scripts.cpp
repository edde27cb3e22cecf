/*
 * Assembles the scripts a page gets at document start. page_bridge_scripts fills the label and
 * event placeholders, joins the bridge parts into one script, and passes each result through
 * only_on_bridge_pages, which wraps it in a test of the page's location.
 */
#include "bridge/page_scripts.h"

#include "base/script_text.h"
#include "base/server_scheme.h"
#include "bridge/dispatcher.h"
#include "bridge/transport_script.h"
#include "bridge/url_origin.h"
#include "generated/bridge/scripts_embedded.h"

namespace quillora {

std::string only_on_bridge_pages(std::string_view source) {
    // location.protocol includes the colon, so one is added to each scheme. The newline before the
    // closing brace keeps a trailing line comment in `source` from swallowing it.
    const UrlOrigin& local = local_url_origin();
    // Nothing of the page has run yet at document start, so `location` is the
    // engine's own.
    return "if (location.protocol === " + json_string(std::string(kServerScheme) + ":") +
           " || (location.protocol === " + json_string(local.scheme + ":") +
           " && location.host === " + json_string(local.host) + ")) {\n" + std::string(source) +
           "\n}\n";
}

std::vector<std::string> page_bridge_scripts(const PageScriptSettings& settings,
                                             std::string_view transport_script) {
    std::string labels(embedded::kLabelsTemplate);
    // Labels go in as JSON string literals, so quotes or backslashes in them cannot end the string
    // early.
    replace_all(labels, "__QUILLORA_WINDOW_LABEL__", json_string(settings.window_label));
    replace_all(labels, "__QUILLORA_WEBVIEW_LABEL__", json_string(settings.webview_label));

    std::string bridge;
    if (settings.freeze_prototype) {
        // Goes first so that the freeze runs before the other bridge parts.
        bridge += embedded::kFreezePrototypeScript;
        bridge += '\n';
    }
    for (std::string_view part : {embedded::kPatternScript, transport_script, embedded::kCoreScript,
                                  embedded::kEventListenerScript}) {
        bridge += part;
        bridge += '\n';
    }
    std::string post_message_object(embedded::kPostMessageObjectScript);
    // render_message_relay_script inserts the same event name; if the two differed, messages would
    // not reach the relay.
    replace_all(post_message_object, kRelayEventPlaceholder, json_string(kRelayEvent));
    std::vector<std::string> scripts;
    for (std::string_view source :
         {std::string_view(post_message_object), embedded::kShellNamespaceScript,
          std::string_view(labels), std::string_view(bridge), embedded::kPathGroupScript,
          embedded::kEventGroupScript, embedded::kDragRegionScript, embedded::kPrintScript}) {
        // The views point into local strings, so each wrapped copy is made before those go away.
        scripts.push_back(only_on_bridge_pages(source));
    }
    return scripts;
}

}  // namespace quillora
