// A server that asks for a user name and password, in the program's own window:
// the prompt takes the user's keys, says when they were not accepted, and its
// Cancel (or Escape) leaves the user on the program's failure page, from which
// a reload or Try again asks again.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include <nlohmann/json.hpp>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

GtkWidget* shown_prompt() {
    return shown_window_named("sign-in");
}

// Waits for a new prompt (not `old`) and gives its words.
GtkWidget* wait_for_prompt(Driver& d, GtkWidget* old = nullptr) {
    GtkWidget* prompt = nullptr;
    d.wait_until([&] {
        prompt = shown_prompt();
        return prompt != nullptr && prompt != old;
    });
    return prompt != old ? prompt : nullptr;
}

class SignInTest : public ::testing::Test {
  protected:
    void press(Driver& d, GtkWidget* where, const char* key,
               std::initializer_list<const char*> held = {}) {
        ASSERT_TRUE(press_x_key(where, key, held, [&](double s) { d.pump(s); }));
    }
    void type(Driver& d, GtkWidget* where, const std::string& text) {
        ASSERT_TRUE(type_x_text(where, text, [&](double s) { d.pump(s); }));
    }
    // What a user does in the prompt: the user name, Tab, the password, Return.
    void sign_in(Driver& d, GtkWidget* prompt, const std::string& user,
                 const std::string& password) {
        type(d, prompt, user);
        press(d, prompt, "Tab");
        type(d, prompt, password);
        press(d, prompt, "Return");
    }
};

TEST_F(SignInTest, ThePromptTakesTheUsersKeysAndItsCancelShowsWhyThePageIsNotThere) {
    // A short time limit: the prompt stays open far longer than it, and the load
    // must not count as unanswered for that.
    const int code = run_program(
        [&](Driver& d) {
            ASSERT_TRUE(d.wait_for_load());
            HttpsServer server;
            ASSERT_TRUE(server.ok());
            server.require_sign_in("/library", "ann", "s3cret");
            webkit_network_session_allow_tls_certificate_for_host(
                webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");
            const std::string address = server.origin() + "/library/";
            ASSERT_TRUE(d.connect_by_typing(address));

            GtkWidget* prompt = wait_for_prompt(d);
            ASSERT_NE(prompt, nullptr) << "no sign-in prompt";
            const std::string port = server.origin().substr(server.origin().rfind(':'));
            EXPECT_NE(texts_in(prompt).find("Sign in to 127.0.0.1" + port), std::string::npos)
                << texts_in(prompt);
            d.pump(4);
            EXPECT_EQ(shown_prompt(), prompt) << "the prompt went while the user read it";
            EXPECT_EQ(d.js("return !!document.getElementById('try-again');", 2), "false")
                << "the time limit ran out under the prompt";

            // A wrong password: the prompt comes back and says so.
            sign_in(d, prompt, "ann", "wrong");
            GtkWidget* again = wait_for_prompt(d, prompt);
            ASSERT_NE(again, nullptr) << "no second prompt after a wrong password";
            EXPECT_NE(texts_in(again).find("was not accepted"), std::string::npos)
                << texts_in(again);

            // Escape: the failure page, never the server's 401 text.
            press(d, again, "Escape");
            std::string text = failure_page_text(d);
            EXPECT_NE(text.find("The server asks you to sign in"), std::string::npos) << text;
            EXPECT_NE(text.find("Back to connect page"), std::string::npos) << text;
            EXPECT_EQ(shown_prompt(), nullptr);

            // F5 asks again; the Cancel button, pressed with the mouse, does what
            // Escape did.
            press(d, GTK_WIDGET(d.view()), "F5");
            prompt = wait_for_prompt(d);
            ASSERT_NE(prompt, nullptr) << "F5 did not ask again";
            GtkWidget* cancel =
                gtk_dialog_get_widget_for_response(GTK_DIALOG(prompt), GTK_RESPONSE_CANCEL);
            ASSERT_NE(cancel, nullptr);
            d.pump(0.5);  // the time it takes to reach for the mouse
            ASSERT_TRUE(press_x_button(cancel, 1, gtk_widget_get_width(cancel) / 2,
                                       gtk_widget_get_height(cancel) / 2,
                                       [&](double s) { d.pump(s); }));
            EXPECT_TRUE(d.wait_until([&] { return shown_prompt() == nullptr; }));
            text = failure_page_text(d);
            EXPECT_NE(text.find("The server asks you to sign in"), std::string::npos) << text;

            // Try again, then the right password: the server's page.
            d.pump(0.5);
            ASSERT_TRUE(click_element(d, "try-again"));
            prompt = wait_for_prompt(d);
            ASSERT_NE(prompt, nullptr) << "Try again did not ask again";
            sign_in(d, prompt, "ann", "s3cret");
            EXPECT_TRUE(d.wait_until([&] {
                return page_title(d) == json_string(HttpsServer::kTitle);
            })) << page_title(d);
            EXPECT_EQ(shown_prompt(), nullptr);
            // The session keeps the sign-in: the next page of the library asks nothing.
            d.js("location.assign('/library/next'); return 1;");
            d.pump(1);
            EXPECT_EQ(shown_prompt(), nullptr)
                << texts_in(shown_prompt()) << d.js("return location.href;", 2);
            EXPECT_TRUE(d.wait_until([&] {
                return d.js("return location.pathname;", 2) == json_string("/library/next");
            }));
        },
        3);
    EXPECT_EQ(code, 0);
}

// A request of the page's own script asks: Cancel lets that request fail and
// the page goes on; nothing replaces it.
TEST_F(SignInTest, CancellingWhatAPartOfThePageAsksForLeavesThePage) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        ASSERT_TRUE(server.ok());
        server.require_sign_in("/api", "ann", "s3cret");
        server.set_page("/home",
                        "<!doctype html><title>Media Server Home</title><script>"
                        "fetch('/api/items').then(r => { document.title = 'status ' + r.status; });"
                        "</script>");
        ASSERT_TRUE(connect_to_page(d, server, "/home", HttpsServer::kTitle))
            << page_title(d) << " " << d.js("return location.href;", 2);
        GtkWidget* prompt = wait_for_prompt(d);
        ASSERT_NE(prompt, nullptr);
        press(d, prompt, "Escape");
        EXPECT_TRUE(d.wait_until([&] { return page_title(d) == json_string("status 401"); }))
            << page_title(d);
        EXPECT_EQ(d.js("return location.pathname;"), json_string("/home"));
        EXPECT_EQ(shown_prompt(), nullptr);
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
