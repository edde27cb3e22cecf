// The menu bar of the program's own window, used with the real keyboard and mouse.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "window_manager.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

// These tests run the whole program through run_program, whose lambda drives it by a Driver and
// whose return value is checked as the exit status. Input goes in through X button and key
// presses, and the outcome is read back either from the GTK widget tree, which the helpers here
// search depth first, or from the page by d.js. Each lambda waits for the page to load before it
// sends input, and takes the X focus before it presses keys on the view. Effects come later than
// the input, so they are polled with wait_until.
template <typename Visit>
void walk(GtkWidget* widget, const Visit& visit) {
    visit(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        walk(child, visit);
    }
}

// The visitor cannot stop the walk, so the null check is what keeps the first match in tree order.
// The pointer is borrowed from the tree, with no reference taken, and is nullptr when there is no
// menu bar.
GtkWidget* find_menubar(GtkWindow* window) {
    GtkWidget* found = nullptr;
    walk(GTK_WIDGET(window), [&](GtkWidget* w) {
        if (found == nullptr && GTK_IS_POPOVER_MENU_BAR(w)) {
            found = w;
        }
    });
    return found;
}

// The text must match exactly and the label must be mapped. Items of a closed menu fail the second
// test, and open_menu relies on that to tell whether its click opened anything.
GtkWidget* find_label(GtkWidget* root, const std::string& text) {
    GtkWidget* found = nullptr;
    walk(root, [&](GtkWidget* w) {
        if (found == nullptr && GTK_IS_LABEL(w) && gtk_widget_get_mapped(w) &&
            text == gtk_label_get_text(GTK_LABEL(w))) {
            found = w;
        }
    });
    return found;
}

// Labels come out parent first and siblings in order, so callers can compare the whole vector with
// the order on screen.
std::vector<std::string> labels_under(GtkWidget* root) {
    std::vector<std::string> out;
    walk(root, [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w) && gtk_widget_get_mapped(w)) {
            out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
        }
    });
    return out;
}

// Draws a window the way GTK renders it and saves it for a person to look at.
void save_window_png(GtkWidget* window, const std::string& name) {
    GdkPaintable* paintable = gtk_widget_paintable_new(window);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(window),
                           gtk_widget_get_height(window));
    // This call consumes the snapshot, so only the node is left to release. It gives nullptr when
    // nothing was drawn, and the ASSERT then leaves this helper but not the calling test.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(node, nullptr);
    GdkTexture* texture =
        gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, nullptr);
    std::filesystem::create_directories("screenshots");
    // EXPECT rather than ASSERT, so that the releases below still run when the save fails.
    EXPECT_TRUE(gdk_texture_save_to_png(texture, ("screenshots/" + name).c_str()));
    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
}

// The press position is relative to the widget and halved in whole pixels: a label 101 wide is
// pressed at 50.
bool click_center(Driver& d, GtkWidget* widget) {
    return press_x_button(widget, 1, gtk_widget_get_width(widget) / 2,
                          gtk_widget_get_height(widget) / 2, [&d](double s) { d.pump(s); });
}

// Clicks a menu's title until its popover shows `item` (a click that lands while
// the window is still settling is lost, as it would be for a person); gives the
// item's label, settled and ready for a click, or nullptr.
GtkWidget* open_menu(Driver& d, GtkWidget* bar, const std::string& title, const std::string& item) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Looked up afresh on each attempt. A missing title or a failed press gives up at once;
        // only an item that does not appear within three seconds leads to another click.
        GtkWidget* label = find_label(bar, title);
        if (label == nullptr || !click_center(d, label)) {
            return nullptr;
        }
        GtkWidget* found = nullptr;
        if (d.wait_until([&] { return (found = find_label(bar, item)) != nullptr; }, 3)) {
            d.pump(0.5);  // let the popover finish its placement
            return found;
        }
    }
    return nullptr;
}

// The result is JSON text, so a string keeps its quotes: a field holding abc gives "abc" with the
// quotes included, and callers compare against that form.
std::string field_value(Driver& d) {
    return d.js("return document.getElementById('server-address').value;");
}

TEST(Menu, BarShowsTheSixMenusAndAboutShowsNameAndVersion) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        GtkWidget* bar = find_menubar(d.window());
        ASSERT_NE(bar, nullptr);
        // No menu is open yet, so the titles are the only mapped labels under the bar.
        EXPECT_EQ(labels_under(bar),
                  (std::vector<std::string>{"Quillora", "File", "Edit", "View", "Window", "Help"}));

        // Open the product-name menu with the mouse and look at its items.
        GtkWidget* about_item = open_menu(d, bar, "Quillora", "About Quillora");
        ASSERT_NE(about_item, nullptr);
        std::vector<std::string> shown;
        // The open popover sits below the bar in the widget tree, so its labels arrive mixed with
        // the titles, which are dropped here. A shortcut is a label of its own and follows its
        // item.
        for (const std::string& label : labels_under(bar)) {
            if (label != "Quillora" && label != "File" && label != "Edit" && label != "View" &&
                label != "Window" && label != "Help") {
                shown.push_back(label);
            }
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"About Quillora", "Hide Quillora", "Ctrl+H",
                                                   "Quit Quillora", "Ctrl+Q"}));
        ASSERT_TRUE(click_center(d, about_item));

        GtkAboutDialog* about = nullptr;
        ASSERT_TRUE(d.wait_until([&] {
            GList* all = gtk_window_list_toplevels();
            for (GList* w = all; w != nullptr; w = w->next) {
                if (GTK_IS_ABOUT_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) {
                    about = GTK_ABOUT_DIALOG(w->data);
                }
            }
            // Only the list's own nodes are freed; the windows in it belong to GTK.
            g_list_free(all);
            return about != nullptr;
        }));
        EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Quillora");
        EXPECT_STREQ(gtk_about_dialog_get_version(about), "0.1.2");
        EXPECT_EQ(gtk_about_dialog_get_copyright(about), nullptr);
        d.pump(0.3);
        // The getters above read the dialog's properties; this checks that the same texts are
        // really on display.
        const std::vector<std::string> dialog_text = labels_under(GTK_WIDGET(about));
        EXPECT_NE(std::find(dialog_text.begin(), dialog_text.end(), "Quillora"), dialog_text.end());
        EXPECT_NE(std::find(dialog_text.begin(), dialog_text.end(), "0.1.2"), dialog_text.end());

        save_window_png(GTK_WIDGET(about), "about.png");
        save_window_png(GTK_WIDGET(d.window()), "window-with-menu.png");

        // Closing About leaves the program running.
        gtk_window_close(GTK_WINDOW(about));
        d.pump(0.3);
        EXPECT_EQ(d.js("return document.title;"), "\"Connect to Quillora\"");
    });
    EXPECT_EQ(code, 0);
}

TEST(Menu, EditKeysActOnTheFocusedFieldOfThePage) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        GtkWidget* view = GTK_WIDGET(d.view());
        auto pump = [&d](double s) { d.pump(s); };
        ASSERT_TRUE(focus_x_window(view, pump));
        // The field has the focus from the start.
        ASSERT_TRUE(d.wait_until(
            [&] { return d.js("return document.activeElement.id;") == "\"server-address\""; }, 3));
        type_x_text(view, "https://nas", pump);
        ASSERT_TRUE(d.wait_until([&] { return field_value(d) == "\"https://nas\""; }, 10))
            << field_value(d);

        struct Step {
            const char* key;
            std::initializer_list<const char*> modifiers;
            const char* then;  // the field's value afterwards
        };
        // Each step starts from the text, selection and clipboard left by the one before, so the
        // order matters. End drops the selection made by Ctrl+A, so the paste appends and 11
        // characters become 22; over a selection it would put back the same text and prove
        // nothing. The cut then leaves the doubled text on the clipboard for the last paste.
        const Step steps[] = {
            {"a", {"Control_L"}, "https://nas"},  // select all
            {"c", {"Control_L"}, "https://nas"},  // copy
            {"End", {}, "https://nas"},
            {"v", {"Control_L"}, "https://nashttps://nas"},             // paste, once
            {"z", {"Control_L"}, "https://nas"},                        // undo the paste
            {"z", {"Control_L", "Shift_L"}, "https://nashttps://nas"},  // redo it
            {"a", {"Control_L"}, "https://nashttps://nas"},
            {"x", {"Control_L"}, ""},  // cut
            {"v", {"Control_L"}, "https://nashttps://nas"},
        };
        for (const Step& step : steps) {
            press_x_key(view, step.key, step.modifiers, pump);
            const std::string expected = "\"" + std::string(step.then) + "\"";
            // The page acts on a key a little after it arrives; a paste answered
            // twice would show here as a value that overshoots.
            d.wait_until([&] { return field_value(d) == expected; }, 2);
            // Steps that leave the value as it was match at once, so this pause gives their key
            // time to act before the value is read again.
            d.pump(0.1);
            EXPECT_EQ(field_value(d), expected) << "after " << step.key;
        }
    });
    EXPECT_EQ(code, 0);
}

bool has_state(GtkWindow* window, GdkToplevelState state) {
    // A window has no surface until it is realized, which counts as not having the state. The
    // states are bits that can be set together, so one is masked out instead of comparing the
    // whole value.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface != nullptr && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & state) != 0;
}

TEST(Menu, WindowItemsActOnTheWindowUnderAWindowManager) {
    // Declared outside the lambda so that it outlives the program's run: fullscreen, maximized and
    // minimized are requests that a window manager has to carry out.
    WindowManager manager;
    ASSERT_TRUE(manager.started());
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        GtkWindow* window = d.window();
        GtkWidget* view = GTK_WIDGET(d.view());
        auto pump = [&d](double s) { d.pump(s); };
        d.pump(0.5);
        // Framed by a window manager, the page still gets its 1280 x 820.
        EXPECT_EQ(d.js("return [innerWidth, innerHeight];"), "[1280,820]");

        ASSERT_TRUE(focus_x_window(view, pump));
        press_x_key(view, "F11", {}, pump);
        EXPECT_TRUE(d.wait_until([&] { return gtk_window_is_fullscreen(window) != 0; }, 5));
        // The window's flag can change before the page has its new size, so the page's width is
        // awaited separately.
        EXPECT_TRUE(d.wait_until([&] { return d.js("return innerWidth;", 2) == "1600"; }, 5));
        press_x_key(view, "F11", {}, pump);
        EXPECT_TRUE(d.wait_until([&] { return gtk_window_is_fullscreen(window) == 0; }, 5));

        // Window > Zoom, with the mouse.
        GtkWidget* zoom = open_menu(d, find_menubar(window), "Window", "Zoom");
        ASSERT_NE(zoom, nullptr);
        ASSERT_TRUE(click_center(d, zoom));
        EXPECT_TRUE(d.wait_until([&] { return gtk_window_is_maximized(window) != 0; }, 5));

        // Minimize, by its key.
        focus_x_window(view, pump);
        press_x_key(view, "m", {"Control_L"}, pump);
        EXPECT_TRUE(
            d.wait_until([&] { return has_state(window, GDK_TOPLEVEL_STATE_MINIMIZED); }, 5));
    });
    EXPECT_EQ(code, 0);
}

// Ctrl+Q (Quit) and Ctrl+W (Close Window), each in a program of its own.
class MenuKeyEnds : public ::testing::TestWithParam<const char*> {};

TEST_P(MenuKeyEnds, TheProgramWithStatusZero) {
    const char* key = GetParam();
    // Kept outside the lambda because it is read again after the program has ended.
    bool window_gone = false;
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // Connected before the key is pressed, so the signal cannot be missed. The plus sign turns
        // the captureless lambda into a plain function pointer, which G_CALLBACK needs; the flag
        // therefore travels as user data.
        g_signal_connect(d.window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) {
                             *static_cast<bool*>(flag) = true;
                         }),
                         &window_gone);
        GtkWidget* view = GTK_WIDGET(d.view());
        auto pump = [&d](double s) { d.pump(s); };
        ASSERT_TRUE(focus_x_window(view, pump));
        ASSERT_TRUE(press_x_key(view, key, {"Control_L"}, pump));
        // The result is not used here; the flag is checked once run_program has returned.
        d.wait_until([&] { return window_gone; }, 5);
    });
    EXPECT_TRUE(window_gone);
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Menu, MenuKeyEnds, ::testing::Values("q", "w"));

}  // namespace
}  // namespace quillora::testing
