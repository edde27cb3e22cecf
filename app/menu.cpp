/*
 * Builds the standard menu as plain data and turns its stored texts and keys into the forms a
 * toolkit needs. build_default_menu puts the items together through small local builders; every
 * item, and every menu without a fixed identifier, takes the next number from one shared counter,
 * so the order of the calls decides the numbers. Texts are stored with "&" markers, which
 * shown_title removes and menu_label_with_mnemonic rewrites as underscores.
 * item_text_with_app_name doubles each "&" of a name beforehand, so that both conversions give the
 * name back with a plain "&".
 */
#include "app/menu.h"

#include <atomic>

namespace quillora {
namespace {

// Shared by all threads and never reset: a second menu goes on counting where the first stopped,
// so its numbers do not clash with the first one's.
std::atomic<std::uint64_t> menu_id_counter{0};

// Length of the Unicode white-space character that starts at `text[at]`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) {
    // A read past the end gives 0, which matches none of the tests below, so a sequence cut off at
    // the end of the text counts as no white space. The cast keeps bytes above 0x7f from turning
    // negative where char is signed.
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned b0 = byte(at);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0d)) {
        return 1;
    }
    if (b0 == 0xc2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xa0)) {
        return 2;  // U+0085, U+00A0
    }
    if (b0 == 0xe1 && byte(at + 1) == 0x9a && byte(at + 2) == 0x80) {
        return 3;  // U+1680
    }
    if (b0 == 0xe2 && byte(at + 1) == 0x80) {
        const unsigned b2 = byte(at + 2);
        if ((b2 >= 0x80 && b2 <= 0x8a) || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf) {
            return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
        }
    }
    if (b0 == 0xe2 && byte(at + 1) == 0x81 && byte(at + 2) == 0x9f) {
        return 3;  // U+205F
    }
    if (b0 == 0xe3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) {
        return 3;  // U+3000
    }
    return 0;
}

// Returns a view into the caller's text, so it lives no longer than that text. For " a b " the
// prefix goes first, leaving "a b "; `end` then moves to 1 after "a" and to 3 after "b", and the
// last space leaves it there, giving "a b". Text of nothing but white space gives an empty view.
std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (std::size_t n = white_space_at(text, start)) {
        start += n;
    }
    text.remove_prefix(start);
    // Trailing white space: scan forward and remember where the last run began.
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t n = white_space_at(text, i)) {
            i += n;
        } else {
            // Going on by one byte inside a longer character does no harm: its continuation bytes
            // (0x80 to 0xbf) are never the first byte of a sequence that white_space_at accepts.
            ++i;
            end = i;
        }
    }
    return text.substr(0, end);
}

// Takes its identifier at once, so the number reflects when the item was made, not where it ends
// up. A single "&" in `text` is a marker; a literal one must already be doubled.
MenuItem item(MenuItemKind kind, std::string text, std::optional<KeyEquivalent> key = {}) {
    MenuItem made;
    made.id = next_menu_id();
    made.kind = kind;
    made.text = std::move(text);
    made.key = key;
    return made;
}

// Separators use up identifiers like other items; leaving one out shifts the numbers of everything
// made later.
MenuItem separator() {
    return item(MenuItemKind::Separator, "");
}

// The "|" yields an int, which the braces would refuse to narrow without the cast. With kShift the
// flags are 1 | 2 = 3.
KeyEquivalent command(char key, std::uint8_t more = 0) {
    return {static_cast<std::uint8_t>(kCommand | more), key};
}

Submenu submenu(std::string id, std::string title, std::vector<MenuItem> items) {
    return {std::move(id), std::move(title), true, std::move(items)};
}

}  // namespace

std::string next_menu_id() {
    return std::to_string(menu_id_counter.fetch_add(1));
}

// Reads pairs from the left: "C&lose" gives "Close", "A&&B" gives "A&B", and "&&&x" gives "&x",
// because the first two form a pair and the third is a marker. A lone "&" at the end is dropped.
std::string shown_title(std::string_view stored) {
    std::string shown;
    shown.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != '&') {
            shown += stored[i];
        } else if (i + 1 < stored.size() && stored[i + 1] == '&') {
            shown += '&';
            ++i;
        }
    }
    return shown;
}

// "About" with the name " R&D " gives "About R&&D", which is shown as "About R&D". A missing,
// empty or blank name leaves the bare word, without a trailing space.
std::string item_text_with_app_name(std::string_view word, std::optional<std::string_view> name) {
    const std::string_view trimmed = name ? trim_white_space(*name) : std::string_view{};
    std::string text(word);
    if (trimmed.empty()) {
        return text;
    }
    text += ' ';
    for (char c : trimmed) {
        text += c;
        if (c == '&') {
            text += '&';
        }
    }
    return text;
}

// The publisher becomes the only author. Without one, `authors` stays unset rather than becoming
// an empty list, and the details not filled in here stay unset too.
AboutInfo about_info(const AppContext& context) {
    AboutInfo info;
    info.name = context.package_info.name;
    info.version = context.package_info.version.to_string();
    info.copyright = context.config.bundle.copyright;
    if (context.config.bundle.publisher) {
        info.authors = std::vector<std::string>{*context.config.bundle.publisher};
    }
    return info;
}

Menu build_default_menu(const AppContext& context, std::optional<std::string_view> app_name) {
    // Items are made in a fixed order, which fixes the identifiers they are given.
    std::vector<MenuItem> window_items;
    // The Window items come first and take the lowest numbers, 0 to 3 on a fresh counter, although
    // Window is the fifth submenu shown. Moving this block would renumber the items after it.
    window_items.push_back(item(MenuItemKind::Minimize, "&Minimize", command('m')));
    window_items.push_back(item(MenuItemKind::Zoom, "Zoom"));
    window_items.push_back(separator());
    window_items.push_back(item(MenuItemKind::CloseWindow, "C&lose Window", command('w')));
    // The fixed identifier takes nothing from the counter, and find_submenu can find this submenu
    // however many menus were built before.
    Submenu window_menu = submenu(std::string(kWindowSubmenuId), "Window", std::move(window_items));

    Submenu help_menu = submenu(std::string(kHelpSubmenuId), "Help", {});

    std::vector<MenuItem> app_items;
    MenuItem about = item(MenuItemKind::About, item_text_with_app_name("About", app_name));
    // Must be set before the item is moved into the list on the next line.
    about.about = about_info(context);
    app_items.push_back(std::move(about));
    app_items.push_back(separator());
    app_items.push_back(item(MenuItemKind::Services, "Services"));
    app_items.push_back(separator());
    app_items.push_back(
        item(MenuItemKind::Hide, item_text_with_app_name("Hide", app_name), command('h')));
    app_items.push_back(item(MenuItemKind::HideOthers, "Hide Others", command('h', kOption)));
    app_items.push_back(separator());
    app_items.push_back(
        item(MenuItemKind::Quit, item_text_with_app_name("Quit", app_name), command('q')));
    // The title comes from the package information while the items above use `app_name`, so the
    // two names can differ. The submenu's number follows those of its items: 12 after 4 to 11 on a
    // fresh counter.
    Submenu app_menu = submenu(next_menu_id(), context.package_info.name, std::move(app_items));

    std::vector<MenuItem> file_items;
    file_items.push_back(item(MenuItemKind::CloseWindow, "C&lose Window", command('w')));
    Submenu file_menu = submenu(next_menu_id(), "File", std::move(file_items));

    std::vector<MenuItem> edit_items;
    edit_items.push_back(item(MenuItemKind::Undo, "Undo", command('z')));
    edit_items.push_back(item(MenuItemKind::Redo, "Redo", command('z', kShift)));
    edit_items.push_back(separator());
    edit_items.push_back(item(MenuItemKind::Cut, "Cu&t", command('x')));
    edit_items.push_back(item(MenuItemKind::Copy, "&Copy", command('c')));
    edit_items.push_back(item(MenuItemKind::Paste, "&Paste", command('v')));
    edit_items.push_back(item(MenuItemKind::SelectAll, "Select &All", command('a')));
    Submenu edit_menu = submenu(next_menu_id(), "Edit", std::move(edit_items));

    std::vector<MenuItem> view_items;
    view_items.push_back(
        item(MenuItemKind::FullScreen, "Toggle Full Screen", command('f', kControl)));
    Submenu view_menu = submenu(next_menu_id(), "View", std::move(view_items));

    Menu menu;
    menu.id = next_menu_id();
    // This is the order on screen, independent of the order in which the submenus were made.
    menu.submenus = {std::move(app_menu),  std::move(file_menu),   std::move(edit_menu),
                     std::move(view_menu), std::move(window_menu), std::move(help_menu)};
    return menu;
}

// The result points into `menu`: it must not outlive it, nor be used after its list of submenus
// changes. The first match wins.
const Submenu* find_submenu(const Menu& menu, std::string_view id) {
    for (const Submenu& s : menu.submenus) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

// "C&lose Window" becomes "C_lose Window" and "a_b" becomes "a__b", so that a stored underscore is
// not taken for a mnemonic. A lone "&" at the end is dropped, as no character follows for it to
// mark.
std::string menu_label_with_mnemonic(std::string_view stored) {
    std::string label;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c == '_') {
            label += "__";
        } else if (c != '&') {
            label += c;
        } else if (i + 1 < stored.size() && stored[i + 1] == '&') {
            label += '&';
            ++i;
        } else if (i + 1 < stored.size()) {
            label += '_';
        }
    }
    return label;
}

std::vector<std::string> accelerator_names(const MenuItem& item) {
    // Full Screen's Control+Command+F would collapse into Ctrl+F, which Linux
    // users know as Find, so it answers F11 as GNOME programs do.
    if (item.kind == MenuItemKind::FullScreen) {
        return {"F11"};
    }
    // An item without a key yields an empty list, not a list holding an empty name.
    if (!item.key) {
        return {};
    }
    // Modifiers are added in a fixed order, whatever order the flags were combined in: Redo gives
    // "<Primary><Shift>z" and Hide Others "<Primary><Alt>h".
    std::string accel;
    if (item.key->modifiers & kControl)
        accel += "<Control>";
    if (item.key->modifiers & kCommand)
        accel += "<Primary>";
    if (item.key->modifiers & kShift)
        accel += "<Shift>";
    if (item.key->modifiers & kOption)
        accel += "<Alt>";
    accel += item.key->key;
    return {accel};
}

}  // namespace quillora
