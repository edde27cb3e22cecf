#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillora {

struct PageScriptSettings {
    std::string window_label;
    std::string webview_label;
    bool freeze_prototype = false;
};

// The page bridge, in the order the web view runs it at document start of every
// main-frame page: the post-message object; the shell flag and hidden namespace;
// the labels; the bridge proper (prototype freeze when configured, pattern and
// router, the run's transport script, core, event delivery); then the command
// groups' scripts (path constants, listener removal, drag regions, print).
std::vector<std::string> page_bridge_scripts(const PageScriptSettings& settings,
                                             std::string_view transport_script);

}  // namespace quillora
