/*
 * Turns the menu description into a menu model, named actions and accelerators. One mapping from
 * item kind to action name serves both the entries and their keys, so an item left out of the menu
 * gets no key either. About and Quit are registered on the application and the rest on a window,
 * so a window's items and keys work only after add_window_actions has run for it. What the
 * callbacks need later, such as the hooks and the About details, hangs on the application or
 * window object and is looked up when an action fires.
 */
#include "platform/gtk_menu.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "platform/glib_signals.h"
#include "platform/main_loop.h"
#include "platform/owned.h"

namespace quillora::platform {
namespace {

// Attached to the application because the action callbacks capture nothing and receive only the
// application pointer.
struct AppMenuState {
    MenuHooks hooks;
    // Comes from the menu's About item, the last one if there are several; stays empty when the
    // menu has none.
    std::optional<AboutInfo> about;
};

constexpr StateSlot<AppMenuState> kMenuState("quillora-menu");
// Holds the reference that keeps the pointer returned by install_menu valid.
constexpr StateSlot<Owned<GMenu>> kMenuBar("quillora-menubar");

// The action an item runs, or nullptr when the item has no counterpart here:
// no program can hide the others on a Linux desktop, and there are no Services.
const char* action_name(MenuItemKind kind) {
    // The prefix picks where GTK looks the action up: "app." on the application, "win." on the
    // window. Registration uses the name without it, so "win.zoom" here must match "zoom" in
    // add_window_actions.
    switch (kind) {
        case MenuItemKind::About:
            return "app.about";
        case MenuItemKind::Quit:
            return "app.quit";
        case MenuItemKind::Hide:
        case MenuItemKind::Minimize:
            return "win.minimize";
        case MenuItemKind::Zoom:
            return "win.zoom";
        case MenuItemKind::CloseWindow:
            return "win.close-window";
        case MenuItemKind::FullScreen:
            return "win.toggle-fullscreen";
        case MenuItemKind::Undo:
            return "win.undo";
        case MenuItemKind::Redo:
            return "win.redo";
        case MenuItemKind::Cut:
            return "win.cut";
        case MenuItemKind::Copy:
            return "win.copy";
        case MenuItemKind::Paste:
            return "win.paste";
        case MenuItemKind::SelectAll:
            return "win.select-all";
        case MenuItemKind::HideOthers:
        case MenuItemKind::Services:
        case MenuItemKind::Separator:
            return nullptr;
    }
    return nullptr;
}

// A detail that is absent is never set, so GTK's default for it stands; without `info` the dialog
// still opens.
void show_about(GtkApplication* app, const std::optional<AboutInfo>& info) {
    GtkWindow* parent = gtk_application_get_active_window(app);
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
    if (info) {
        if (info->name)
            gtk_about_dialog_set_program_name(about, info->name->c_str());
        if (info->version)
            gtk_about_dialog_set_version(about, info->version->c_str());
        if (info->copyright)
            gtk_about_dialog_set_copyright(about, info->copyright->c_str());
        if (info->comments)
            gtk_about_dialog_set_comments(about, info->comments->c_str());
        if (info->website)
            gtk_about_dialog_set_website(about, info->website->c_str());
        if (info->website_label) {
            gtk_about_dialog_set_website_label(about, info->website_label->c_str());
        }
        if (info->authors) {
            // GTK wants a null-terminated array and copies it, so pointers into `info` need to
            // last only for the call. Two authors make three entries.
            std::vector<const char*> names;
            for (const auto& a : *info->authors) names.push_back(a.c_str());
            names.push_back(nullptr);
            gtk_about_dialog_set_authors(about, names.data());
        }
        if (info->license)
            gtk_about_dialog_set_license(about, info->license->c_str());
    }
    // With no active window the dialog stands on its own and blocks nothing.
    if (parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    }
    // Each activation builds a new dialog, so closing has to destroy it; hiding would leave the
    // old ones behind.
    gtk_window_set_hide_on_close(GTK_WINDOW(dialog), FALSE);
    gtk_window_present(GTK_WINDOW(dialog));
}

// What an action runs, and on what.
struct ActionTarget {
    void (*run)(gpointer);
    gpointer target;
};

// `target` is borrowed and must be of the type `run` casts it to. The callers here pass the same
// object that holds the action map. The map takes its own reference to the action, so the local
// one can go at the end.
void add_action(GActionMap* map, const char* name, void (*run)(gpointer), gpointer target) {
    const Owned<GSimpleAction> action = adopt(g_simple_action_new(name, nullptr));
    connect_signal(
        action.get(), "activate",
        +[](GSimpleAction*, GVariant*, ActionTarget* to) { to->run(to->target); },
        std::make_unique<ActionTarget>(ActionTarget{run, target}));
    g_action_map_add_action(map, G_ACTION(action.get()));
}

// Covers the items from `from` up to but not including `to`. Items without an action are dropped,
// so the result can be empty and the caller has to check.
Owned<GMenu> section_model(const std::vector<MenuItem>& items, std::size_t from, std::size_t to) {
    Owned<GMenu> section = adopt(g_menu_new());
    for (std::size_t i = from; i < to; ++i) {
        const char* action = action_name(items[i].kind);
        if (action == nullptr) {
            continue;
        }
        const Owned<GMenuItem> entry =
            adopt(g_menu_item_new(menu_label_with_mnemonic(items[i].text).c_str(), action));
        g_menu_append_item(section.get(), entry.get());
    }
    return section;
}

// Separators become sections, the way GTK draws them.
Owned<GMenu> submenu_model(const Submenu& submenu) {
    Owned<GMenu> model = adopt(g_menu_new());
    std::size_t start = 0;
    const auto& items = submenu.items;
    // Runs one step past the last item so that the end closes a section just as a separator does.
    // For Copy, Separator, Paste, i = 1 closes the range 0 to 1 and i = 3 closes 2 to 3. The size
    // test must come first, as items[3] does not exist.
    for (std::size_t i = 0; i <= items.size(); ++i) {
        if (i == items.size() || items[i].kind == MenuItemKind::Separator) {
            const Owned<GMenu> section = section_model(items, start, i);
            // Leading, trailing or doubled separators, and groups holding only items without an
            // action, give an empty section, which is left out.
            if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
                g_menu_append_section(model.get(), nullptr, G_MENU_MODEL(section.get()));
            }
            start = i + 1;
        }
    }
    return model;
}

}  // namespace

GMenuModel* install_menu(GtkApplication* app, const Menu& menu, MenuHooks hooks) {
    if (!on_main_thread()) {
        fatal("menus can only be created on the main thread");
    }
    // Attached before any action exists, since the callbacks read it from the application; the
    // loop below still fills in `about` through this reference.
    AppMenuState& state = kMenuState.attach(
        app, std::make_unique<AppMenuState>(AppMenuState{std::move(hooks), std::nullopt}));

    // Every key of every item that runs an action; Hide and Minimize share one.
    std::vector<std::pair<std::string, std::vector<std::string>>> keys_of_action;
    Owned<GMenu> bar = adopt(g_menu_new());
    for (const Submenu& submenu : menu.submenus) {
        for (const MenuItem& item : submenu.items) {
            if (item.kind == MenuItemKind::About) {
                state.about = item.about;
            }
            const char* action = action_name(item.kind);
            if (action == nullptr) {
                continue;
            }
            // Setting accelerators replaces an action's whole list, so the keys are gathered over
            // all submenus first. If Hide has one key and Minimize another, win.minimize gets
            // both; setting them item by item would keep only the later one.
            auto entry = std::find_if(keys_of_action.begin(), keys_of_action.end(),
                                      [&](const auto& e) { return e.first == action; });
            if (entry == keys_of_action.end()) {
                entry = keys_of_action.insert(keys_of_action.end(), {action, {}});
            }
            for (const std::string& accel : accelerator_names(item)) {
                if (std::find(entry->second.begin(), entry->second.end(), accel) ==
                    entry->second.end()) {
                    entry->second.push_back(accel);
                }
            }
        }
        const Owned<GMenu> model = submenu_model(submenu);
        g_menu_append_submenu(bar.get(), menu_label_with_mnemonic(submenu.title).c_str(),
                              G_MENU_MODEL(model.get()));
    }
    // An action whose items have no keys gets a list with just the closing null, which clears its
    // accelerators.
    for (const auto& [action, accels] : keys_of_action) {
        std::vector<const char*> list;
        for (const std::string& a : accels) {
            list.push_back(a.c_str());
        }
        list.push_back(nullptr);
        gtk_application_set_accels_for_action(app, action.c_str(), list.data());
    }

    add_action(
        G_ACTION_MAP(app), "about",
        +[](gpointer data) { show_about(GTK_APPLICATION(data), kMenuState.of(data)->about); }, app);
    add_action(
        G_ACTION_MAP(app), "quit",
        +[](gpointer data) {
            // Calling an empty std::function throws, so without a hook Quit does nothing.
            const AppMenuState* s = kMenuState.of(data);
            if (s->hooks.quit)
                s->hooks.quit();
        },
        app);

    // The application keeps the model; the caller only borrows it.
    GMenuModel* model = G_MENU_MODEL(bar.get());
    // `model` had to be read before this move empties `bar`. Only the reference changes hands, so
    // the pointer stays good.
    kMenuBar.attach(app, std::make_unique<Owned<GMenu>>(std::move(bar)));
    return model;
}

void add_window_actions(GtkWindow* window, WebKitWebView* view) {
    GActionMap* map = G_ACTION_MAP(window);
    // Stored as a plain pointer with no reference taken, so the view must stay valid for as long
    // as the editing actions can run.
    g_object_set_data(G_OBJECT(window), "quillora-view", view);
    add_action(
        map, "close-window", +[](gpointer w) { gtk_window_close(GTK_WINDOW(w)); }, window);
    add_action(
        map, "minimize", +[](gpointer w) { gtk_window_minimize(GTK_WINDOW(w)); }, window);
    add_action(
        map, "zoom",
        +[](gpointer w) {
            // Asks the window for its present state instead of remembering it, so the toggle stays
            // right when the desktop changed the size.
            if (gtk_window_is_maximized(GTK_WINDOW(w))) {
                gtk_window_unmaximize(GTK_WINDOW(w));
            } else {
                gtk_window_maximize(GTK_WINDOW(w));
            }
        },
        window);
    add_action(
        map, "toggle-fullscreen",
        +[](gpointer w) {
            if (gtk_window_is_fullscreen(GTK_WINDOW(w))) {
                gtk_window_unfullscreen(GTK_WINDOW(w));
            } else {
                gtk_window_fullscreen(GTK_WINDOW(w));
            }
        },
        window);

    // The engine binds none of these keys itself while the accelerators hold
    // them, so each runs the editing command on the focused part of the page.
    struct Edit {
        const char* name;
        const char* command;
    };
    static constexpr Edit kEdits[] = {
        {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO},
        {"cut", WEBKIT_EDITING_COMMAND_CUT},     {"copy", WEBKIT_EDITING_COMMAND_COPY},
        {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    };
    // These bypass add_action because each callback needs two things: the window, to find the
    // view, and the command name, which travels on the action itself.
    for (const Edit& edit : kEdits) {
        const Owned<GSimpleAction> action = adopt(g_simple_action_new(edit.name, nullptr));
        // The cast only satisfies the setter's signature; the command is a string constant, so it
        // is neither written to nor given a destroy function.
        g_object_set_data(G_OBJECT(action.get()), "quillora-command",
                          const_cast<char*>(edit.command));
        connect_signal(
            action.get(), "activate",
            +[](GSimpleAction* a, GVariant*, GtkWindow* w) {
                auto* v =
                    static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(w), "quillora-view"));
                const auto* command =
                    static_cast<const char*>(g_object_get_data(G_OBJECT(a), "quillora-command"));
                if (v != nullptr) {
                    webkit_web_view_execute_editing_command(v, command);
                }
            },
            window);
        g_action_map_add_action(map, G_ACTION(action.get()));
    }
}

}  // namespace quillora::platform
