#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Where a grant applies: built-in pages, or remote pages whose URL matches a pattern.
struct ExecutionContext {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    std::string url_pattern;  // remote only; a glob over the whole URL
};

// One resolved grant of a command: the context and the window and web view labels
// (glob patterns) it applies to.
struct ResolvedGrant {
    ExecutionContext context;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

using CommandGrants = std::map<std::string, std::vector<ResolvedGrant>, std::less<>>;

// The compiled-in access tables. This program resolves no capability, so both
// command tables are empty and no page is granted any command; the permission
// manifests (manifests.h) are the vocabulary any grant would be written in. The
// tables and the checks on them stay although they grant nothing: they are how
// any grant would be made, and the checks are what refuse every request now.
struct AccessTables {
    CommandGrants allowed;
    CommandGrants denied;
    bool program_acl = false;

    const std::vector<ResolvedGrant>& allowed_grants(std::string_view command_key) const;
    const std::vector<ResolvedGrant>& denied_grants(std::string_view command_key) const;
    bool has_program_acl() const { return program_acl; }
};

// Where a bridge request comes from: the local origin, or a remote URL.
struct RequestOrigin {
    bool local = false;
    std::string url;  // remote only
};

// The labels of the web view that sent a request and of its window.
struct ViewLabels {
    std::string webview;
    std::string window;
};

// Glob matching over whole texts: "*" any run of characters, "?" one character,
// "[abc]"/"[a-z]"/"[!a]" one character of (not of) a class; anything else literal.
bool glob_match(std::string_view pattern, std::string_view text);

bool context_matches(const ExecutionContext& context, const RequestOrigin& origin);

// A refusal from the denied table for a matching context, else a grant from the
// allowed table for a matching context and label.
bool access_granted(const AccessTables& tables, std::string_view command_key,
                    const RequestOrigin& origin, const ViewLabels& labels);

}  // namespace quillora
