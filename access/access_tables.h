#pragma once

#include <map>
#include <string>
#include <vector>

namespace quillora {

// Where a grant applies: built-in pages, or remote pages whose URL matches a pattern.
struct ExecutionContext {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    std::string url_pattern;  // remote only
};

// One resolved grant of a command: the context and the window and web view labels
// (glob patterns) it applies to.
struct ResolvedGrant {
    ExecutionContext context;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

using CommandGrants = std::map<std::string, std::vector<ResolvedGrant>>;

// The compiled-in access tables. This program resolves no capability, so both
// command tables are empty and no page is granted any command. The permission
// manifests that grants would be written in join this record with the bridge.
struct AccessTables {
    CommandGrants allowed;
    CommandGrants denied;
    bool has_program_acl = false;
};

}  // namespace quillora
