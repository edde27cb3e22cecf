// The page's own dialogs (alert, confirm, prompt), in the program's own window:
// they name the page's host, answer as the user answers them, and a page that
// opens one after another can be stopped until it loads again.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

GtkWidget* shown_dialog() {
    return shown_window_named("page-dialog");
}

// Waits for a dialog with `words` in it. (A new dialog may take the place in
// memory of the one before, so it is known by its words.)
GtkWidget* dialog_saying(Driver& d, const std::string& words, double seconds = 10) {
    GtkWidget* dialog = nullptr;
    d.wait_until(
        [&] {
            dialog = shown_dialog();
            return dialog != nullptr && texts_in(dialog).find(words) != std::string::npos;
        },
        seconds);
    return dialog != nullptr && texts_in(dialog).find(words) != std::string::npos ? dialog
                                                                                  : nullptr;
}

class PageDialogsTest : public ::testing::Test {
  protected:
    void press(Driver& d, GtkWidget* where, const char* key) {
        ASSERT_TRUE(press_x_key(where, key, {}, [&](double s) { d.pump(s); }));
    }
};

TEST_F(PageDialogsTest, TheyNameTheHostAndAnswerAsTheUserAnswers) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        server.set_page("/ask",
                        "<!doctype html><title>Media Server Home</title><script>"
                        "addEventListener('click', () => {"
                        "  const sure = confirm('Delete the playlist?');"
                        "  const name = prompt('Its new name:', 'Mix');"
                        "  document.title = sure + ' ' + name;"
                        "});</script>");
        ASSERT_TRUE(connect_to_page(d, server, "/ask", HttpsServer::kTitle));
        ASSERT_TRUE(
            press_x_button(GTK_WIDGET(d.view()), 1, 200, 200, [&](double s) { d.pump(s); }));

        GtkWidget* dialog = dialog_saying(d, "Delete the playlist?");
        ASSERT_NE(dialog, nullptr) << "no dialog for confirm()";
        const std::string words = texts_in(dialog);
        EXPECT_NE(words.find("The page at 127.0.0.1 says:"), std::string::npos) << words;
        press(d, dialog, "Escape");

        GtkWidget* asking = dialog_saying(d, "Its new name:");
        ASSERT_NE(asking, nullptr) << "no dialog for prompt()";
        ASSERT_TRUE(type_x_text(asking, "Road", [&](double s) { d.pump(s); }));
        press(d, asking, "Return");
        // The default text was selected, so typing replaced it.
        EXPECT_TRUE(d.wait_until([&] { return page_title(d) == json_string("false Road"); }))
            << page_title(d);
    });
    EXPECT_EQ(code, 0);
}

// A page that opens alert after alert: the third in a row offers to stop them;
// taken, the page runs on without another until it is loaded again.
TEST_F(PageDialogsTest, APageOpeningDialogAfterDialogCanBeStoppedUntilItLoadsAgain) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        server.set_page("/loop",
                        "<!doctype html><title>Media Server Home</title><script>"
                        "setTimeout(() => {"
                        "  for (let i = 0; i < 1000; i++) alert('Again ' + i);"
                        "  document.title = 'done';"
                        "}, 200);</script>");
        ASSERT_TRUE(connect_to_page(d, server, "/loop", HttpsServer::kTitle));
        GtkWidget* dialog = nullptr;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("dialog " + std::to_string(i));
            dialog = dialog_saying(d, "Again " + std::to_string(i));
            ASSERT_NE(dialog, nullptr);
            GtkWidget* stop = find_named(dialog, "page-dialog-stop");
            if (i < 2) {
                EXPECT_EQ(stop, nullptr) << "the offer came before dialogs came in a row";
                press(d, dialog, "Return");
                continue;
            }
            ASSERT_NE(stop, nullptr) << "no offer on the third dialog in a row";
            d.pump(0.5);  // the time it takes to read it and reach for the mouse
            ASSERT_TRUE(press_x_button(stop, 1, 8, gtk_widget_get_height(stop) / 2,
                                       [&](double s) { d.pump(s); }));
            EXPECT_TRUE(d.wait_until(
                [&] { return gtk_check_button_get_active(GTK_CHECK_BUTTON(stop)) != FALSE; }, 5));
            GtkWidget* ok =
                gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            ASSERT_TRUE(press_x_button(ok, 1, gtk_widget_get_width(ok) / 2,
                                       gtk_widget_get_height(ok) / 2,
                                       [&](double s) { d.pump(s); }));
        }
        EXPECT_TRUE(d.wait_until([&] { return page_title(d) == json_string("done"); }))
            << page_title(d);
        EXPECT_EQ(shown_dialog(), nullptr);

        // Loaded again, the page may show a dialog again, and the offer waits
        // for a new row.
        press(d, GTK_WIDGET(d.view()), "F5");
        dialog = dialog_saying(d, "Again 0", 20);
        ASSERT_NE(dialog, nullptr) << "no dialog after the page loaded again";
        EXPECT_EQ(find_named(dialog, "page-dialog-stop"), nullptr);
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
