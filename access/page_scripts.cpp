/*
 * Puts together the scripts a page receives from embedded texts. Only the labels script is a
 * template filled in here; the transport script is inserted exactly as the caller passes it.
 */
#include "access/page_scripts.h"

#include "access/script_text.h"
#include "access/scripts_embedded.h"

namespace quillora {

std::vector<std::string> page_bridge_scripts(const PageScriptSettings& settings,
                                             std::string_view transport_script) {
    std::string labels(embedded::kLabelsTemplate);
    replace_all(labels, "__QUILLORA_WINDOW_LABEL__", json_string(settings.window_label));
    replace_all(labels, "__QUILLORA_WEBVIEW_LABEL__", json_string(settings.webview_label));

    std::string bridge;
    // The freeze stands first so that it runs before the other parts of the same script.
    if (settings.freeze_prototype) {
        bridge += embedded::kFreezePrototypeScript;
        bridge += '\n';
    }
    // The newline after each part keeps one that ends in a line comment from swallowing the start
    // of the next.
    for (std::string_view part : {embedded::kPatternScript, transport_script, embedded::kCoreScript,
                                  embedded::kEventListenerScript}) {
        bridge += part;
        bridge += '\n';
    }
    return {std::string(embedded::kPostMessageObjectScript),
            std::string(embedded::kShellNamespaceScript),
            std::move(labels),
            std::move(bridge),
            std::string(embedded::kPathGroupScript),
            std::string(embedded::kEventGroupScript),
            std::string(embedded::kDragRegionScript),
            std::string(embedded::kPrintScript)};
}

}  // namespace quillora
