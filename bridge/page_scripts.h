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

// `source` made to run only on the pages the bridge belongs to: the program's own
// pages and HTTPS pages (the user's server is always HTTPS). A plain-HTTP page can
// be rewritten by anyone on the way, and blob:, data: or about: documents are no
// server's page; they get nothing.
std::string only_on_bridge_pages(std::string_view source);

// The page bridge, in the order the web view runs it at document start of every
// main-frame page: the post-message object; the shell flag and hidden namespace;
// the labels; the bridge proper (prototype freeze when configured, pattern and
// router, the run's transport script, core, event delivery); then the command
// groups' scripts (path constants, listener removal, drag regions, print). Each
// runs only on the bridge's pages.
std::vector<std::string> page_bridge_scripts(const PageScriptSettings& settings,
                                             std::string_view transport_script);

}  // namespace quillora
