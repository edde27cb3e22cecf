// A server that asks for a certificate that identifies the user, in the
// program's own window: the user chooses a certificate file through the file
// chooser, a wrong one gets a way to choose again, a PKCS #12 file asks for its
// password, and the choice holds for the rest of the run.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "client_certificates.h"
#include "harness.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

// What a user does when the server asks: Return on "Choose a File…", the
// file picked out in the file chooser, Return.
void choose(Driver& d, const std::string& path) {
    const auto pump = [&d](double s) { d.pump(s); };
    GtkWidget* offer = wait_for_offer(d);
    ASSERT_NE(offer, nullptr) << "nobody asked for a certificate";
    ASSERT_TRUE(press_x_key(offer, "Return", {}, pump));
    GtkWidget* chooser = nullptr;
    ASSERT_TRUE(d.wait_until([&] {
        return (chooser = shown_window_where(
                    [](GtkWidget* w) { return GTK_IS_FILE_CHOOSER(w) != FALSE; }));
    })) << "no file chooser";
    d.pump(0.5);
    // The file picked out (as a click in the list would), then Return.
    GFile* file = g_file_new_for_path(path.c_str());
    const gboolean picked = gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), file, nullptr);
    g_object_unref(file);
    ASSERT_TRUE(picked);
    d.pump(0.5);
    ASSERT_TRUE(press_x_key(chooser, "Return", {}, pump));
}

TEST_F(ClientCertificateTest, TheUserChoosesAFileAndAWrongOneCanBeChosenAgain) {
    const UserCertificate mine(dir_, "ann");
    const UserCertificate other(dir_, "bob");
    ASSERT_NE(mine.certificate, nullptr);
    ASSERT_NE(other.certificate, nullptr);
    const int code = run_program([&](Driver& d) {
        ASSERT_NO_FATAL_FAILURE(connect_to_server(d, mine));

        // Someone else's certificate: the server turns it down; the failure page
        // says so, and Try again asks again, with why.
        ASSERT_NO_FATAL_FAILURE(choose(d, other.pem));
        EXPECT_TRUE(d.wait_until([&] {
            return page_title(d) == json_string("The server did not accept your certificate");
        })) << page_title(d);
        d.pump(0.5);
        ASSERT_TRUE(click_element(d, "try-again"));
        GtkWidget* again = nullptr;
        EXPECT_TRUE(d.wait_until([&] {
            again = shown_window_named("client-certificate");
            return again != nullptr && texts_in(again).find("did not accept") != std::string::npos;
        })) << (again != nullptr ? texts_in(again) : page_title(d));

        // The user's own, as PKCS #12: its password, then the server's page.
        ASSERT_NO_FATAL_FAILURE(choose(d, mine.pkcs12));
        GtkWidget* password = nullptr;
        ASSERT_TRUE(d.wait_until([&] {
            return (password = shown_window_named("client-certificate-password"));
        })) << "no password asked for the PKCS #12 file";
        d.pump(0.3);
        ASSERT_TRUE(type_x_text(password, "open sesame", [&](double s) { d.pump(s); }));
        ASSERT_TRUE(press_x_key(password, "Return", {}, [&](double s) { d.pump(s); }));
        EXPECT_TRUE(d.wait_until([&] { return page_says(d, "Subject: CN=ann"); })) << page_title(d);

        // The choice holds for the rest of the run.
        d.js("document.body.textContent = ''; location.reload(); return 1;");
        EXPECT_TRUE(d.wait_until([&] { return page_says(d, "Subject: CN=ann"); }));
        EXPECT_EQ(shown_window_named("client-certificate"), nullptr);
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
