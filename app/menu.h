#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/icon.h"

namespace quillora {

// Modifier flags of a key equivalent; the platform layer maps them to its own keys.
enum Modifier : std::uint8_t {
    kCommand = 1 << 0,
    kShift = 1 << 1,
    kOption = 1 << 2,
    kControl = 1 << 3,
};

struct KeyEquivalent {
    std::uint8_t modifiers = 0;
    char key = 0;  // a lower-case letter
    bool operator==(const KeyEquivalent&) const = default;
};

enum class MenuItemKind {
    About,
    Services,
    Hide,
    HideOthers,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    FullScreen,
    Minimize,
    Zoom,
    Separator,
};

struct AboutInfo {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> short_version;
    std::optional<std::vector<std::string>> authors;
    std::optional<std::string> comments;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> website;
    std::optional<std::string> website_label;
    std::optional<std::string> credits;
    std::optional<IconImage> icon;
};

struct MenuItem {
    std::string id;
    MenuItemKind kind = MenuItemKind::Separator;
    std::string text;  // may hold "&" mnemonic markers; see shown_title
    bool enabled = true;
    std::optional<KeyEquivalent> key;
    std::optional<AboutInfo> about;  // About items only
};

struct Submenu {
    std::string id;
    std::string title;
    bool enabled = true;
    std::vector<MenuItem> items;
};

struct Menu {
    std::string id;
    std::vector<Submenu> submenus;
};

// Fixed identifiers of the two submenus the install step looks up.
inline constexpr std::string_view kWindowSubmenuId = "quillora.menu.window";
inline constexpr std::string_view kHelpSubmenuId = "quillora.menu.help";

// The next identifier from the process-wide counter (0, 1, 2, ... as text).
std::string next_menu_id();

// The text a person sees: single "&" markers removed, "&&" shown as one "&".
std::string shown_title(std::string_view stored);

// "About", "Hide" or "Quit" followed by a space and the application name (trimmed,
// with "&" doubled so that it shows literally), or the word alone when there is no
// usable name.
std::string item_text_with_app_name(std::string_view word, std::optional<std::string_view> name);

// The About item's details, from the configuration and package information.
AboutInfo about_info(const AppContext& context);

// The standard menu: the product-name menu, File, Edit, View, Window and Help.
// `app_name` is the running application's name as the system reports it.
Menu build_default_menu(const AppContext& context, std::optional<std::string_view> app_name);

// The submenu with the given identifier, if any.
const Submenu* find_submenu(const Menu& menu, std::string_view id);

// An item's label as desktop toolkits mark mnemonics: "&x" becomes "_x", "&&" a
// plain "&", and "_" a literal "__".
std::string menu_label_with_mnemonic(std::string_view stored);

// The keys that run an item, as accelerator names ("<Primary>q", "F11"): Command
// is the primary modifier (Ctrl), Option is Alt.
std::vector<std::string> accelerator_names(const MenuItem& item);

}  // namespace quillora
