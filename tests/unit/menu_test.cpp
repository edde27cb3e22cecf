/*
 * Builds the default application menu and checks its structure, texts, shortcuts and identifiers,
 * then the forms handed to a toolkit. build_default_menu takes a context and an optional
 * application name and returns submenus holding items. Stored texts keep "&" as a mnemonic marker;
 * shown_title and menu_label_with_mnemonic each turn them into another form. Numeric identifiers
 * come from a counter shared by the whole process, so the tests compare them only relative to one
 * another.
 */
#include "app/menu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quillora {
namespace {

using Kind = MenuItemKind;

// What one item must look like. The text is compared after shown_title has removed the markers,
// and an empty key means that the item has no shortcut.
struct Expected {
    Kind kind;
    std::string shown;
    std::optional<KeyEquivalent> key;
};

// Joins the command modifier with any extra ones, so cmd('h', kOption) means command and option
// with h. The cast is needed because "|" yields an int, which braces refuse to narrow to a byte.
constexpr auto cmd = [](char k, std::uint8_t more = 0) {
    return std::optional<KeyEquivalent>(
        KeyEquivalent{static_cast<std::uint8_t>(kCommand | more), k});
};

TEST(DefaultMenu, HoldsTheStandardSubmenusAndItemsInOrder) {
    const Menu menu = build_default_menu(build_context(), "Quillora");
    // Positions matter, as later tests reach items by index. Separators count as items, Close
    // Window stands in both File and Window with the same key, and Help must be present although
    // it is empty.
    const std::vector<std::pair<std::string, std::vector<Expected>>> expected = {
        {"Quillora",
         {{Kind::About, "About Quillora", {}},
          {Kind::Separator, "", {}},
          {Kind::Services, "Services", {}},
          {Kind::Separator, "", {}},
          {Kind::Hide, "Hide Quillora", cmd('h')},
          {Kind::HideOthers, "Hide Others", cmd('h', kOption)},
          {Kind::Separator, "", {}},
          {Kind::Quit, "Quit Quillora", cmd('q')}}},
        {"File", {{Kind::CloseWindow, "Close Window", cmd('w')}}},
        {"Edit",
         {{Kind::Undo, "Undo", cmd('z')},
          {Kind::Redo, "Redo", cmd('z', kShift)},
          {Kind::Separator, "", {}},
          {Kind::Cut, "Cut", cmd('x')},
          {Kind::Copy, "Copy", cmd('c')},
          {Kind::Paste, "Paste", cmd('v')},
          {Kind::SelectAll, "Select All", cmd('a')}}},
        {"View", {{Kind::FullScreen, "Toggle Full Screen", cmd('f', kControl)}}},
        {"Window",
         {{Kind::Minimize, "Minimize", cmd('m')},
          {Kind::Zoom, "Zoom", {}},
          {Kind::Separator, "", {}},
          {Kind::CloseWindow, "Close Window", cmd('w')}}},
        {"Help", {}},
    };
    // The loops index both lists together, so a difference in length has to end the test first.
    ASSERT_EQ(menu.submenus.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s) {
        const Submenu& sub = menu.submenus[s];
        EXPECT_EQ(sub.title, expected[s].first);
        EXPECT_TRUE(sub.enabled);
        ASSERT_EQ(sub.items.size(), expected[s].second.size()) << sub.title;
        for (std::size_t i = 0; i < sub.items.size(); ++i) {
            const MenuItem& it = sub.items[i];
            const Expected& want = expected[s].second[i];
            EXPECT_EQ(it.kind, want.kind) << sub.title << " #" << i;
            EXPECT_EQ(shown_title(it.text), want.shown) << sub.title << " #" << i;
            EXPECT_EQ(it.key, want.key) << sub.title << " #" << i;
            EXPECT_TRUE(it.enabled);
            // The about record must be present on the About item and absent on the others.
            EXPECT_EQ(it.about.has_value(), it.kind == Kind::About);
        }
    }
    // The stored texts keep their mnemonic markers.
    EXPECT_EQ(menu.submenus[1].items[0].text, "C&lose Window");
    // Item 3 is Cut because the separator after Undo and Redo takes index 2.
    EXPECT_EQ(menu.submenus[2].items[3].text, "Cu&t");
    EXPECT_EQ(menu.submenus[2].items[6].text, "Select &All");
    EXPECT_EQ(menu.submenus[4].items[0].text, "&Minimize");
}

TEST(DefaultMenu, IdentifiersFollowTheOrderOfConstruction) {
    const Menu menu = build_default_menu(build_context(), "Quillora");
    // Window and Help are found by fixed identifiers, not by numbers from the counter, so they are
    // missing from the sequence collected below.
    const Submenu* window = find_submenu(menu, kWindowSubmenuId);
    const Submenu* help = find_submenu(menu, kHelpSubmenuId);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(window->title, "Window");
    EXPECT_EQ(help->title, "Help");
    EXPECT_EQ(find_submenu(menu, "nothing"), nullptr);

    // Window items first, then the product-name menu, File, Edit, View, the menu.
    std::vector<std::string> in_creation_order;
    // The Window items draw their numbers first although Window is the fifth submenu. For the
    // other submenus the items come before the submenu itself, and the menu as a whole comes last.
    for (const MenuItem& i : menu.submenus[4].items) in_creation_order.push_back(i.id);
    for (const MenuItem& i : menu.submenus[0].items) in_creation_order.push_back(i.id);
    in_creation_order.push_back(menu.submenus[0].id);
    for (const MenuItem& i : menu.submenus[1].items) in_creation_order.push_back(i.id);
    in_creation_order.push_back(menu.submenus[1].id);
    for (const MenuItem& i : menu.submenus[2].items) in_creation_order.push_back(i.id);
    in_creation_order.push_back(menu.submenus[2].id);
    for (const MenuItem& i : menu.submenus[3].items) in_creation_order.push_back(i.id);
    in_creation_order.push_back(menu.submenus[3].id);
    in_creation_order.push_back(menu.id);
    // The sum is 4 Window items, 8 + 1 for the product menu, 1 + 1 for File, 7 + 1 for Edit, 1 + 1
    // for View and 1 for the menu, which makes 26.
    ASSERT_EQ(in_creation_order.size(), 26u);
    // The starting number depends on how many menus this process has built before, so it is read
    // here and not assumed.
    const unsigned long first = std::stoul(in_creation_order[0]);
    for (std::size_t i = 0; i < in_creation_order.size(); ++i) {
        EXPECT_EQ(in_creation_order[i], std::to_string(first + i)) << i;
    }
    // The counter is process-wide: a second menu continues where the first ended.
    const Menu again = build_default_menu(build_context(), "Quillora");
    // Numbers first to first + 25 are used up, so the next Window item gets first + 26. Another
    // identifier drawn between the two builds would break this.
    EXPECT_EQ(again.submenus[4].items[0].id, std::to_string(first + 26));
}

TEST(DefaultMenu, ApplicationNameInAboutHideAndQuit) {
    struct Case {
        // An absent name is kept apart from an empty one, though both must give the same bare
        // titles.
        std::optional<std::string> name;
        std::string about, hide, quit;  // shown titles
        std::string stored_about;
    };
    // Trimming covers Unicode spaces at the ends, while the wide space inside "Media Box" stays.
    // An "&" in a name is doubled when stored, so it is shown literally and not taken as a marker:
    // "&&" is stored as "&&&&" and shown as "&&". A name that is empty after trimming leaves
    // "About" with no trailing space.
    const std::vector<Case> cases = {
        {"Quillora", "About Quillora", "Hide Quillora", "Quit Quillora", "About Quillora"},
        {"  Quillora\t\n", "About Quillora", "Hide Quillora", "Quit Quillora", "About Quillora"},
        {"\u00a0Media\u3000Box\u2003", "About Media\u3000Box", "Hide Media\u3000Box",
         "Quit Media\u3000Box", "About Media\u3000Box"},
        {"Tom & Jerry", "About Tom & Jerry", "Hide Tom & Jerry", "Quit Tom & Jerry",
         "About Tom && Jerry"},
        {"&&", "About &&", "Hide &&", "Quit &&", "About &&&&"},
        {"", "About", "Hide", "Quit", "About"},
        {"   \t ", "About", "Hide", "Quit", "About"},
        {std::nullopt, "About", "Hide", "Quit", "About"},
    };
    const AppContext context = build_context();
    for (const Case& c : cases) {
        // The view points into c.name, which lives through the call. Naming the optional type
        // gives both branches of the condition a type in common.
        const Menu menu = build_default_menu(
            context, c.name ? std::optional<std::string_view>(*c.name) : std::nullopt);
        const auto& items = menu.submenus[0].items;
        const std::string label = c.name.value_or("(none)");
        // Indexes 0, 4 and 7 are About, Hide and Quit, with the separators counted.
        EXPECT_EQ(items[0].text, c.stored_about) << label;
        EXPECT_EQ(shown_title(items[0].text), c.about) << label;
        EXPECT_EQ(shown_title(items[4].text), c.hide) << label;
        EXPECT_EQ(shown_title(items[7].text), c.quit) << label;
        // The product-name menu's title is the product name, whatever the system says.
        EXPECT_EQ(menu.submenus[0].title, "Quillora") << label;
    }
}

TEST(DefaultMenu, ShownTitleRule) {
    // Reading goes from left to right: a pair gives one "&" and a single one is dropped. In
    // "R&&&D" the first two give "&" and the third vanishes before D, leaving "R&D". In "&&&" the
    // third has nothing after it and is dropped as well.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C&lose Window", "Close Window"},
        {"&&", "&"},
        {"&&&", "&"},
        {"a&&b", "a&b"},
        {"a&&&b", "a&b"},
        {"&", ""},
        {"end&", "end"},
        {"", ""},
        {"plain", "plain"},
        {"&&&&", "&&"},
        {"R&&&D", "R&D"},
    };
    for (const auto& [stored, shown] : cases) {
        EXPECT_EQ(shown_title(stored), shown) << stored;
    }
}

TEST(DefaultMenu, AboutCarriesNameAndVersionOnly) {
    AppContext context = build_context();
    const Menu menu = build_default_menu(context, "Quillora");
    // Refers into the menu, which must outlive it. Reading through the optional relies on the
    // first item being About.
    const AboutInfo& about = *menu.submenus[0].items[0].about;
    EXPECT_EQ(about.name, "Quillora");
    EXPECT_EQ(about.version, "0.1.2");
    // One check covers all the optional fields: a single one that is set makes the whole
    // expression true and fails the test.
    EXPECT_FALSE(about.short_version || about.authors || about.comments || about.copyright ||
                 about.license || about.website || about.website_label || about.credits ||
                 about.icon);

    // Copyright and publisher are read from the packaging settings when set.
    context.config.bundle.copyright = "(c) 2026 Someone";
    context.config.bundle.publisher = "Someone";
    // about_info reads the context when called, so the changed settings appear without building
    // another menu.
    const AboutInfo filled = about_info(context);
    EXPECT_EQ(filled.copyright, "(c) 2026 Someone");
    // The single publisher text becomes a list with one author.
    EXPECT_EQ(filled.authors, std::vector<std::string>{"Someone"});
}

TEST(MenuText, MnemonicsAndKeysInTheToolkitsForm) {
    struct Case {
        std::string_view stored, shown;
    };
    // In this form the underscore marks the mnemonic, so a literal one is doubled: snake_case
    // becomes snake__case. A doubled "&" shrinks to one, and a trailing single "&" disappears.
    for (const Case c :
         {Case{"&File", "_File"}, Case{"Fish && Chips", "Fish & Chips"},
          Case{"snake_case", "snake__case"}, Case{"End&", "End"}, Case{"Plain", "Plain"}}) {
        EXPECT_EQ(menu_label_with_mnemonic(c.stored), c.shown) << c.stored;
    }
    const Menu menu = build_default_menu(build_context(), "Quillora");
    std::map<std::string, std::vector<std::string>> keys;
    for (const Submenu& submenu : menu.submenus) {
        for (const MenuItem& item : submenu.items) {
            // Keyed by the stored text, markers included. Items with equal texts overwrite one
            // another, so the lookups below use texts that occur once.
            keys[std::string(item.text)] = accelerator_names(item);
        }
    }
    EXPECT_EQ(keys["Quit Quillora"], std::vector<std::string>{"<Primary>q"});
    // This item carries command, control and f in the menu, yet its toolkit name is F11, so it is
    // not a plain translation of the modifiers.
    EXPECT_EQ(keys["Toggle Full Screen"], std::vector<std::string>{"F11"});
    // Command becomes Primary and option becomes Alt, in that order.
    EXPECT_EQ(keys["Hide Others"], std::vector<std::string>{"<Primary><Alt>h"});
    EXPECT_TRUE(keys["Services"].empty());
}

}  // namespace
}  // namespace quillora
