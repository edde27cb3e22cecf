/*
 * Checks what decides whether a page may run a command: the built-in permission manifests, and the
 * access tables that access_granted reads. The manifest test walks every manifest and holds it to
 * one shape, then pins selected default sets. The table tests first show that the tables from
 * build_context() grant nothing, then fill an empty AccessTables by hand to try origins and labels
 * against each other. Glob matching, which the label and URL patterns in those grants rely on, is
 * tested on its own at the end.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/config.h"
#include "bridge/access_tables.h"
#include "bridge/manifests.h"

namespace quillora {
namespace {

TEST(Manifests, TenModulesWithTheNamingRuleAndDefaultSets) {
    const ManifestMap& all = permission_manifests();
    std::vector<std::string> keys;
    for (const auto& [key, m] : all) keys.push_back(key);
    // The order counts as well as the names: the map has to iterate sorted by key, with "core"
    // ahead of the longer keys that begin with it.
    EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image",
                                              "core:menu", "core:path", "core:resources",
                                              "core:tray", "core:webview", "core:window"}));
    // A lookup needs the full key. An unknown module and a module name without its "core:" prefix
    // both give a null pointer, not an empty manifest.
    EXPECT_EQ(manifest("core:nothing"), nullptr);
    EXPECT_EQ(manifest("window"), nullptr);
    ASSERT_NE(manifest("core:tray"), nullptr);

    // Sizes count permissions, not commands. Each command adds an allow and a deny entry, so every
    // size is even: 158 for "core:window" means 79 commands. "core" has no permissions of its own,
    // only a default set.
    const std::vector<std::pair<std::string, std::size_t>> sizes = {
        {"core", 0},          {"core:app", 32},    {"core:event", 8},     {"core:image", 10},
        {"core:menu", 44},    {"core:path", 16},   {"core:resources", 2}, {"core:tray", 24},
        {"core:webview", 36}, {"core:window", 158}};
    std::size_t total = 0;
    for (const auto& [key, size] : sizes) {
        const PermissionManifest& m = *manifest(key);
        EXPECT_EQ(m.permissions.size(), size) << key;
        EXPECT_TRUE(m.sets.empty());
        EXPECT_FALSE(m.scope_description);
        ASSERT_TRUE(m.default_set) << key;
        EXPECT_EQ(m.default_set->identifier, "default");
        EXPECT_EQ(m.default_set->description, "");
        total += m.permissions.size();
        // Each command: an allow permission and its deny twin, nothing else.
        for (const auto& [id, entry] : m.permissions) {
            EXPECT_EQ(entry.identifier, id);
            EXPECT_FALSE(entry.description || entry.platforms || entry.version);
            EXPECT_TRUE(entry.scope.empty());
            // rfind with position 0 can only match at the very start, so this is a prefix test and
            // "allow-" further inside an id does not count.
            if (id.rfind("allow-", 0) == 0) {
                ASSERT_EQ(entry.commands_allowed.size(), 1u) << id;
                EXPECT_TRUE(entry.commands_denied.empty());
                const std::string& command = entry.commands_allowed[0];
                // The id must be the one computed from the command. The same command then leads to
                // the deny twin, which ties both ids and both command lists together.
                EXPECT_EQ(allow_permission(command), id);
                const auto twin = m.permissions.find(deny_permission(command));
                ASSERT_NE(twin, m.permissions.end()) << id;
                EXPECT_EQ(twin->second.commands_denied, std::vector<std::string>{command});
                EXPECT_TRUE(twin->second.commands_allowed.empty());
            } else {
                EXPECT_EQ(id.rfind("deny-", 0), 0u) << id;
            }
        }
        // Every default-set entry names an allow permission of the same manifest.
        for (const std::string& ref : m.default_set->permissions) {
            // The default set of "core" is left out because it names other manifests' sets, such
            // as "core:path:default", which are neither allow permissions nor entries of "core"
            // itself.
            if (key != "core") {
                EXPECT_EQ(ref.rfind("allow-", 0), 0u) << key << " " << ref;
                EXPECT_TRUE(m.permissions.count(ref)) << key << " " << ref;
            }
        }
    }
    // The sum of the sizes above, which stands for 165 commands. Adding a command to a manifest
    // moves this by two, along with that manifest's own size.
    EXPECT_EQ(total, 330u);

    // These are vector comparisons, so reordering a default set fails the test just as adding or
    // dropping an entry does.
    EXPECT_EQ(manifest("core")->default_set->permissions,
              (std::vector<std::string>{
                  "core:path:default", "core:event:default", "core:window:default",
                  "core:webview:default", "core:app:default", "core:image:default",
                  "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_EQ(manifest("core:app")->default_set->permissions,
              (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version",
                                        "allow-identifier", "allow-bundle-type",
                                        "allow-register-listener", "allow-remove-listener",
                                        "allow-supports-multiple-windows"}));
    EXPECT_EQ(manifest("core:webview")->default_set->permissions,
              (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position",
                                        "allow-webview-size", "allow-internal-toggle-devtools"}));
    // The longer default sets are pinned by their size and a few positions instead of being
    // spelled out in full.
    const auto& window_defaults = manifest("core:window")->default_set->permissions;
    ASSERT_EQ(window_defaults.size(), 28u);
    EXPECT_EQ(window_defaults.front(), "allow-get-all-windows");
    EXPECT_EQ(window_defaults.back(), "allow-internal-toggle-maximize");
    EXPECT_EQ(manifest("core:menu")->default_set->permissions.size(), 22u);
    EXPECT_EQ(manifest("core:menu")->default_set->permissions[17],
              "allow-set-as-windows-menu-for-nsapp");
    EXPECT_EQ(manifest("core:tray")->default_set->permissions.back(),
              "allow-set-show-menu-on-left-click");
    EXPECT_TRUE(manifest("core:window")->permissions.count("deny-start-dragging"));
    EXPECT_TRUE(manifest("core:window")->permissions.count("allow-set-title"));
}

TEST(AccessTables, CompiledInTablesGrantAndDenyNothing) {
    const AppContext context = build_context();
    // A reference into the context, which therefore has to stay alive in its own variable for the
    // whole test.
    const AccessTables& t = context.access;
    EXPECT_FALSE(t.has_program_acl());
    // Real-looking commands, an unknown word and the empty key must all behave alike: the grant
    // lists come back empty, and access is refused for the local origin and for a remote one. No
    // grant means no access.
    for (const char* key :
         {"plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
          "plugin:app|version", "plugin:event|listen", "plugin:path|resolve",
          "plugin:webview|print", "plugin:__CHANNEL__|fetch", "anything", ""}) {
        EXPECT_TRUE(t.allowed_grants(key).empty()) << key;
        EXPECT_TRUE(t.denied_grants(key).empty()) << key;
        EXPECT_FALSE(access_granted(t, key, {true, {}}, {"main", "main"})) << key;
        EXPECT_FALSE(access_granted(t, key, {false, "https://nas/"}, {"main", "main"})) << key;
    }
}

TEST(AccessTables, GrantMatchingByContextAndLabels) {
    AccessTables t;
    const ExecutionContext local{ExecutionContext::Kind::Local, {}};
    const ExecutionContext nas{ExecutionContext::Kind::Remote, "https://nas.example/*"};
    // A grant holds a context, then window patterns, then webview patterns, and a label matching
    // either list is enough. Each grant is judged as a whole: local pages need a window called
    // "main", pages from nas need a webview starting with "view-", and the patterns of one do not
    // help the context of the other.
    t.allowed["plugin:window|title"] = {{local, {"main"}, {}}, {nas, {}, {"view-*"}}};
    t.allowed["plugin:window|close"] = {{local, {"*"}, {}}};
    // The pattern fits none of the labels used below, yet the entry still blocks the command for
    // local pages. It shows that a denied grant outweighs the "*" grant above without its labels
    // being looked at.
    t.denied["plugin:window|close"] = {{local, {"nothing-matches"}, {}}};
    t.allowed["plugin:window|center"] = {{nas, {"*"}, {}}};

    const RequestOrigin from_local{true, {}};
    const RequestOrigin from_nas{false, "https://nas.example/web/index.html"};
    const RequestOrigin from_other{false, "https://other.example/"};
    struct Case {
        const char* command;
        RequestOrigin origin;
        ViewLabels labels;
        bool granted;
    };
    // Labels are given as webview, then window. So {"x", "main"} passes locally through its
    // window, and {"view-1", "other"} passes from nas through its webview. The same labels from
    // other.example fail, because no grant's URL pattern covers that origin.
    const std::vector<Case> cases = {
        {"plugin:window|title", from_local, {"x", "main"}, true},
        {"plugin:window|title",
         from_local,
         {"view-1", "other"},
         false},  // webview pattern is remote's
        {"plugin:window|title", from_nas, {"view-1", "other"}, true},
        {"plugin:window|title", from_nas, {"main", "main"}, false},
        {"plugin:window|title", from_other, {"view-1", "main"}, false},
        // Denied grants match on context alone, labels aside.
        {"plugin:window|close", from_local, {"main", "main"}, false},
        {"plugin:window|close", from_nas, {"main", "main"}, false},
        // A remote context never matches the local origin.
        {"plugin:window|center", from_local, {"main", "main"}, false},
        {"plugin:window|center", from_nas, {"main", "main"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(access_granted(t, c.command, c.origin, c.labels), c.granted)
            << c.command << " " << c.origin.url << " " << c.labels.webview << "/"
            << c.labels.window;
    }
}

TEST(AccessTables, GlobPatterns) {
    // A pattern has to cover the whole text, with case respected. A star may stand for nothing, a
    // question mark takes exactly one character, and a bracket that is never closed is an ordinary
    // character. In the last case the literal ".example/" does not occur in "nas.example.evil/",
    // so a longer host cannot pass as the shorter one.
    const std::vector<std::tuple<const char*, const char*, bool>> cases = {
        {"*", "", true},
        {"*", "main", true},
        {"main", "main", true},
        {"main", "Main", false},
        {"ma?n", "main", true},
        {"ma?n", "man", false},
        {"view-*", "view-", true},
        {"view-*", "view-12", true},
        {"view-*", "vie", false},
        {"*-*-*", "a-b-c", true},
        {"*-*-*", "a-b", false},
        {"[mw]ain", "wain", true},
        {"[!m]ain", "main", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[", "[", true},
        {"a[", "a[", true},
        {"**a", "bbba", true},
        {"https://*.example/*", "https://nas.example/web", true},
        {"https://*.example/*", "https://nas.example.evil/web", false},
    };
    for (const auto& [pattern, text, expected] : cases) {
        EXPECT_EQ(glob_match(pattern, text), expected) << pattern << " ~ " << text;
    }
    // Many stars against a long miss stay fast (no exponential backtracking).
    const std::string text(20000, 'a');
    // The text has no "b", so the final literal can never match. A matcher that went back to every
    // earlier star would try a huge number of ways to share out the 20000 letters before giving
    // up.
    EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*b", text));
}

}  // namespace
}  // namespace quillora
