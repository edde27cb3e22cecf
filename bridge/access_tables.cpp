/*
 * Decides whether a bridge command may run for a request's origin and view labels. access_granted
 * looks the command up among the denied grants first and then the allowed ones, testing contexts
 * through context_matches and, for allowed grants, labels as well. URLs and labels both go through
 * glob_match, which hands bracket classes to match_class. A command without an allowed grant is
 * refused.
 */
#include "bridge/access_tables.h"

#include <algorithm>

namespace quillora {
namespace {

const std::vector<ResolvedGrant>& grants_of(const CommandGrants& table, std::string_view key) {
    // Shared empty list, so that an unknown key can still yield a reference that outlives the
    // call.
    static const std::vector<ResolvedGrant> none;
    const auto it = table.find(key);
    return it == table.end() ? none : it->second;
}

// Matches one character against a "[...]" class starting at pattern[at]; gives the
// index just past the class, or npos when the class is not closed (then "[" is
// taken literally).
std::size_t match_class(std::string_view pattern, std::size_t at, char c, bool& matched) {
    std::size_t i = at + 1;
    const bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negate) {
        ++i;
    }
    bool found = false;
    bool first = true;
    for (; i < pattern.size(); ++i) {
        // A "]" in first place, also after "!" or "^", is a member rather than the end: "[]a]"
        // matches "]" or "a".
        if (pattern[i] == ']' && !first) {
            matched = found != negate;
            return i + 1;
        }
        first = false;
        // A "-" just before the closing "]" is no range, so "[a-]" matches "a" or "-".
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            found = found || (pattern[i] <= c && c <= pattern[i + 2]);
            i += 2;
        } else {
            found = found || pattern[i] == c;
        }
    }
    return std::string_view::npos;
}

}  // namespace

const std::vector<ResolvedGrant>& AccessTables::allowed_grants(std::string_view key) const {
    return grants_of(allowed, key);
}

const std::vector<ResolvedGrant>& AccessTables::denied_grants(std::string_view key) const {
    return grants_of(denied, key);
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matching with one backtrack point for the last "*": linear in
    // practice, never recursive, whatever the pattern.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
            continue;
        }
        if (p < pattern.size()) {
            bool matched = false;
            std::size_t next = p + 1;
            if (pattern[p] == '?') {
                matched = true;
            } else if (pattern[p] == '[') {
                next = match_class(pattern, p, text[t], matched);
                if (next == std::string_view::npos) {
                    matched = text[t] == '[';
                    next = p + 1;
                }
            } else {
                matched = pattern[p] == text[t];
            }
            if (matched) {
                p = next;
                ++t;
                continue;
            }
        }
        if (star == std::string_view::npos) {
            return false;
        }
        // Lets the last "*" take one more character and retries from there. With "a*bc" on "abbc",
        // the "*" first takes nothing and "c" fails against the second "b"; it then takes the
        // first "b" and "bc" matches the rest.
        p = star + 1;
        t = ++star_text;
    }
    // The text is used up, so what remains of the pattern may only be "*", which matches an empty
    // run.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool context_matches(const ExecutionContext& context, const RequestOrigin& origin) {
    if (context.kind == ExecutionContext::Kind::Local) {
        return origin.local;
    }
    // A local origin fails here even when the pattern is "*".
    return !origin.local && glob_match(context.url_pattern, origin.url);
}

bool access_granted(const AccessTables& tables, std::string_view command_key,
                    const RequestOrigin& origin, const ViewLabels& labels) {
    const auto& denied = tables.denied_grants(command_key);
    // Labels play no part in a denial: one matching context refuses the command for every window
    // and web view, whatever the allowed table holds.
    if (std::any_of(denied.begin(), denied.end(),
                    [&](const ResolvedGrant& g) { return context_matches(g.context, origin); })) {
        return false;
    }
    const auto label_matches = [&](const ResolvedGrant& g) {
        const auto any = [](const std::vector<std::string>& patterns, std::string_view label) {
            return std::any_of(patterns.begin(), patterns.end(),
                               [&](const std::string& p) { return glob_match(p, label); });
        };
        // Either label is enough. A grant with both lists empty matches no view and so grants
        // nothing.
        return any(g.webviews, labels.webview) || any(g.windows, labels.window);
    };
    const auto& allowed = tables.allowed_grants(command_key);
    return std::any_of(allowed.begin(), allowed.end(), [&](const ResolvedGrant& g) {
        return context_matches(g.context, origin) && label_matches(g);
    });
}

}  // namespace quillora
