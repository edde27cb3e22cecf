/*
 * Builds the permission table of the built-in command groups from plain name lists. For each
 * command in a group's lists, group_manifest makes one entry that allows it and one that denies
 * it, and then a default set that refers to allow entries by identifier. build_manifests files the
 * results under "core:" keys and adds a "core" manifest whose default set points at the groups'
 * own default sets. The accessors at the end share one table, built on first use and constant
 * afterwards, so callers read it without a lock. References between sets and entries are plain
 * strings that nothing here resolves or checks, so a misspelt name in a defaults list would go
 * unnoticed.
 */
#include "bridge/manifests.h"

#include <algorithm>
#include <initializer_list>
#include <span>

namespace quillora {
namespace {

using Names = std::span<const std::string_view>;

// The commands that get an allow and a deny entry. Their order has no effect, because the entries
// land in a map sorted by identifier. A command missing here has no permission that could name it.
constexpr std::string_view kAppCommands[] = {"app_hide",
                                             "app_show",
                                             "bundle_type",
                                             "default_window_icon",
                                             "exit",
                                             "fetch_data_store_identifiers",
                                             "identifier",
                                             "name",
                                             "register_listener",
                                             "remove_data_store",
                                             "remove_listener",
                                             "set_app_theme",
                                             "set_dock_visibility",
                                             "shell_version",
                                             "supports_multiple_windows",
                                             "version"};
// Half of the app commands. The other eight, among them exit, app_hide and remove_data_store, have
// entries but stay out of the default set, so they need a permission of their own. Each name must
// also stand in kAppCommands, or the default set would refer to an entry that does not exist.
constexpr std::string_view kAppDefaults[] = {"version",         "name",
                                             "shell_version",   "identifier",
                                             "bundle_type",     "register_listener",
                                             "remove_listener", "supports_multiple_windows"};

// The event group grants its whole list by default, so a command added here has to be added to the
// defaults too if it is to be granted the same way.
constexpr std::string_view kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};
// Same four names as above in another order. This order matters, because the default set keeps its
// references in a vector in the order given here.
constexpr std::string_view kEventDefaults[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kImageDefaults[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// Serves as both the command list and the defaults of the menu group. A name added here is
// therefore granted by default at once; one that should not be needs a separate command list, as
// the window group has.
constexpr std::string_view kMenuDefaults[] = {"new",
                                              "append",
                                              "prepend",
                                              "insert",
                                              "remove",
                                              "remove_at",
                                              "items",
                                              "get",
                                              "popup",
                                              "create_default",
                                              "set_as_app_menu",
                                              "set_as_window_menu",
                                              "text",
                                              "set_text",
                                              "is_enabled",
                                              "set_enabled",
                                              "set_accelerator",
                                              "set_as_windows_menu_for_nsapp",
                                              "set_as_help_menu_for_nsapp",
                                              "is_checked",
                                              "set_checked",
                                              "set_icon"};

constexpr std::string_view kPathCommands[] = {
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory"};
// Covers all eight path commands. The order differs from kPathCommands and is the one that readers
// of the default set see.
constexpr std::string_view kPathDefaults[] = {
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute"};

constexpr std::string_view kResourcesCommands[] = {"close"};

// Used for both roles, like the menu list: each tray command is part of the tray default set.
constexpr std::string_view kTrayDefaults[] = {"new",
                                              "get_by_id",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_menu",
                                              "set_tooltip",
                                              "set_title",
                                              "set_visible",
                                              "set_temp_dir_path",
                                              "set_icon_as_template",
                                              "set_icon_with_as_template",
                                              "set_show_menu_on_left_click"};

// The full list, of which only four names recur in the defaults below. Creating, closing, moving
// or resizing a webview and clearing its browsing data have entries but are not granted by the
// default set.
constexpr std::string_view kWebviewCommands[] = {"clear_all_browsing_data",
                                                 "create_webview",
                                                 "create_webview_window",
                                                 "get_all_webviews",
                                                 "internal_toggle_devtools",
                                                 "print",
                                                 "reparent",
                                                 "set_webview_auto_resize",
                                                 "set_webview_background_color",
                                                 "set_webview_focus",
                                                 "set_webview_position",
                                                 "set_webview_size",
                                                 "set_webview_zoom",
                                                 "webview_close",
                                                 "webview_hide",
                                                 "webview_position",
                                                 "webview_show",
                                                 "webview_size"};
constexpr std::string_view kWebviewDefaults[] = {"get_all_webviews", "webview_position",
                                                 "webview_size", "internal_toggle_devtools"};

// Doubles as the first half of the window group's commands, so these names must not be repeated in
// kWindowOthers. They mostly read state; internal_toggle_maximize is an exception that changes the
// window.
constexpr std::string_view kWindowDefaults[] = {"get_all_windows",    "scale_factor",
                                                "inner_position",     "outer_position",
                                                "inner_size",         "outer_size",
                                                "is_fullscreen",      "is_minimized",
                                                "is_maximized",       "is_focused",
                                                "is_decorated",       "is_resizable",
                                                "is_maximizable",     "is_minimizable",
                                                "is_closable",        "is_visible",
                                                "is_enabled",         "title",
                                                "current_monitor",    "primary_monitor",
                                                "monitor_from_point", "available_monitors",
                                                "cursor_position",    "theme",
                                                "is_always_on_top",   "activity_name",
                                                "scene_identifier",   "internal_toggle_maximize"};
// Window commands that get entries but no place in the default set. Moving a name from here to
// kWindowDefaults grants it to whoever holds "core:window:default", and through the umbrella set
// to whoever holds "core:default".
constexpr std::string_view kWindowOthers[] = {"center",
                                              "close",
                                              "create",
                                              "destroy",
                                              "hide",
                                              "maximize",
                                              "minimize",
                                              "request_user_attention",
                                              "set_always_on_bottom",
                                              "set_always_on_top",
                                              "set_background_color",
                                              "set_badge_count",
                                              "set_badge_label",
                                              "set_closable",
                                              "set_content_protected",
                                              "set_cursor_grab",
                                              "set_cursor_icon",
                                              "set_cursor_position",
                                              "set_cursor_visible",
                                              "set_decorations",
                                              "set_effects",
                                              "set_enabled",
                                              "set_focus",
                                              "set_focusable",
                                              "set_fullscreen",
                                              "set_fullscreen_on_monitor",
                                              "set_icon",
                                              "set_ignore_cursor_events",
                                              "set_max_size",
                                              "set_maximizable",
                                              "set_min_size",
                                              "set_minimizable",
                                              "set_overlay_icon",
                                              "set_position",
                                              "set_progress_bar",
                                              "set_resizable",
                                              "set_shadow",
                                              "set_simple_fullscreen",
                                              "set_size",
                                              "set_size_constraints",
                                              "set_skip_taskbar",
                                              "set_theme",
                                              "set_title",
                                              "set_title_bar_style",
                                              "set_visible_on_all_workspaces",
                                              "show",
                                              "start_dragging",
                                              "start_resize_dragging",
                                              "toggle_maximize",
                                              "unmaximize",
                                              "unminimize"};

// Shared by the allow and deny forms, so both spell a command alike: "allow-" with "set_icon"
// gives "allow-set-icon". The mapping cannot be reversed, since "a_b" and "a-b" end up the same.
// The group is not part of the name either: menu, tray and window all have an "allow-set-icon",
// told apart only by the manifest that holds it.
std::string permission_name(std::string_view prefix, std::string_view command) {
    std::string name(prefix);
    for (char c : command) {
        name += c == '_' ? '-' : c;
    }
    return name;
}

// Takes several command lists so that a group can keep its defaults and its other commands apart
// without repeating names. Each command yields two entries, so the 18 webview commands give 36.
// `defaults` adds no entries; it only produces references, and must therefore be a subset of the
// command lists.
PermissionManifest group_manifest(std::initializer_list<Names> command_lists, Names defaults) {
    PermissionManifest m;
    for (Names list : command_lists) {
        for (std::string_view command : list) {
            PermissionEntry allow;
            allow.identifier = allow_permission(command);
            allow.commands_allowed = {std::string(command)};
            PermissionEntry deny;
            deny.identifier = deny_permission(command);
            deny.commands_denied = {std::string(command)};
            // The key is copied from the identifier before the entry is moved, because a pair
            // builds its first member before its second. emplace leaves an existing key alone, so
            // a command listed twice would keep its first entry.
            m.permissions.emplace(allow.identifier, std::move(allow));
            m.permissions.emplace(deny.identifier, std::move(deny));
        }
    }
    // Always set, even if `defaults` were empty, so a group's default_set is present for each
    // manifest built here. The references carry no group prefix and are meant within the same
    // manifest.
    PermissionGroup set;
    set.identifier = "default";
    for (std::string_view command : defaults) {
        set.permissions.push_back(allow_permission(command));
    }
    m.default_set = std::move(set);
    return m;
}

// The keys are the module keys that manifest() looks up, and the umbrella's references below are
// made of the same names. A new group needs a line here and, to be granted by "core:default", its
// name in the umbrella list as well.
ManifestMap build_manifests() {
    ManifestMap map;
    map["core:app"] = group_manifest({kAppCommands}, kAppDefaults);
    map["core:event"] = group_manifest({kEventCommands}, kEventDefaults);
    map["core:image"] = group_manifest({kImageCommands}, kImageDefaults);
    map["core:menu"] = group_manifest({kMenuDefaults}, kMenuDefaults);
    map["core:path"] = group_manifest({kPathCommands}, kPathDefaults);
    map["core:resources"] = group_manifest({kResourcesCommands}, kResourcesCommands);
    map["core:tray"] = group_manifest({kTrayDefaults}, kTrayDefaults);
    map["core:webview"] = group_manifest({kWebviewCommands}, kWebviewDefaults);
    // The only group built from two lists: both supply entries, but just the first supplies the
    // default set.
    map["core:window"] = group_manifest({kWindowDefaults, kWindowOthers}, kWindowDefaults);

    // The umbrella has no entries of its own, only a default set that refers to other default
    // sets.
    PermissionManifest core;
    PermissionGroup umbrella;
    umbrella.identifier = "default";
    for (std::string_view group :
         {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"}) {
        // For example "path" becomes "core:path:default": the module key, then the identifier of
        // the set inside that manifest. Unlike the groups' own references, these cross manifests
        // and so need the full prefix.
        umbrella.permissions.push_back("core:" + std::string(group) + ":default");
    }
    core.default_set = std::move(umbrella);
    map["core"] = std::move(core);
    return map;
}

}  // namespace

std::string allow_permission(std::string_view command) {
    return permission_name("allow-", command);
}

std::string deny_permission(std::string_view command) {
    return permission_name("deny-", command);
}

const ManifestMap& permission_manifests() {
    // A function-local static is initialised once even when several threads arrive together. It
    // also lets other static initialisers call this, as the name lists are compile-time constants
    // and ready before them.
    static const ManifestMap manifests = build_manifests();
    return manifests;
}

// The key must match exactly: "core:window" is found, while "window" alone gives nullptr. The
// pointer refers into the shared table, so the caller must not delete it.
const PermissionManifest* manifest(std::string_view module_key) {
    const ManifestMap& all = permission_manifests();
    // The map compares plain std::string keys and has no lookup by string_view, hence the
    // temporary string.
    const auto it = all.find(std::string(module_key));
    return it == all.end() ? nullptr : &it->second;
}

}  // namespace quillora
