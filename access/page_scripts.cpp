#include "access/page_scripts.h"

#include <nlohmann/json.hpp>

#include "access/scripts_embedded.h"

namespace quillora {
namespace {

std::string replace_all(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::string js_string(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::vector<std::string> page_bridge_scripts(const PageScriptSettings& settings,
                                             std::string_view transport_script) {
    std::string labels(embedded::kLabelsTemplate);
    labels = replace_all(std::move(labels), "__QUILLORA_WINDOW_LABEL__",
                         js_string(settings.window_label));
    labels = replace_all(std::move(labels), "__QUILLORA_WEBVIEW_LABEL__",
                         js_string(settings.webview_label));

    std::string bridge;
    if (settings.freeze_prototype) {
        bridge += embedded::kFreezePrototypeScript;
        bridge += '\n';
    }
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
