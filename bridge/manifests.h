#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// One named permission: the commands it allows and the commands it denies.
struct PermissionEntry {
    std::string identifier;
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
    // Optional attributes a permission may carry; none of the compiled-in ones does.
    std::optional<std::string> description;
    std::vector<std::string> scope;
    std::optional<std::vector<std::string>> platforms;  // absent: every system
    std::optional<std::string> version;
};

struct PermissionGroup {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;  // references, in stored order
};

struct PermissionManifest {
    std::optional<PermissionGroup> default_set;
    std::map<std::string, PermissionEntry> permissions;  // sorted by identifier bytes
    std::map<std::string, PermissionGroup> sets;
    std::optional<std::string> scope_description;
};

using ManifestMap = std::map<std::string, PermissionManifest>;

// Every command group's manifest and the umbrella "core" manifest.
const ManifestMap& permission_manifests();

// The manifest of a module key ("core", "core:window", ...), or nullptr.
const PermissionManifest* manifest(std::string_view module_key);

// The naming rule: "allow-"/"deny-" and the command with "_" written as "-".
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

}  // namespace quillora
