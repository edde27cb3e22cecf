// A server that asks for a certificate that identifies the user, in the
// program's own window: the user chooses a certificate file through the file
// chooser, a wrong one gets a way to choose again, a PKCS #12 file asks for its
// password, and the choice holds for the rest of the run.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

// A user's certificate, as a PEM file with its key and as a PKCS #12 file.
struct UserCertificate {
    std::string crt;  // the certificate alone, as a server that trusts it keeps it
    std::string pem;
    std::string pkcs12;
    GTlsCertificate* certificate = nullptr;

    UserCertificate(const std::string& dir, const std::string& name) {
        const std::string base = dir + "/" + name;
        if (!run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt",
                          "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                          "/CN=" + name, "-keyout", base + ".key", "-out", base + ".crt"}) ||
            !run_openssl({"pkcs12", "-export", "-in", base + ".crt", "-inkey", base + ".key",
                          "-out", base + ".p12", "-passout", "pass:open sesame"})) {
            return;
        }
        crt = base + ".crt";
        pem = base + ".pem";
        std::filesystem::copy_file(base + ".crt", pem);
        std::ofstream(pem, std::ios::app) << std::ifstream(base + ".key").rdbuf();
        pkcs12 = base + ".p12";
        certificate = g_tls_certificate_new_from_file(pem.c_str(), nullptr);
    }
    ~UserCertificate() { g_clear_object(&certificate); }
};

bool page_says(Driver& d, const std::string& words) {
    return d.js("return !!document.body && document.body.innerText.includes(" + json_string(words) +
                    ");",
                2) == "true";
}

class ClientCertificateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillora-client-cert-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // What a user does when the server asks: Return on "Choose a File…", the
    // file picked out in the file chooser, Return.
    void choose(Driver& d, const std::string& path) {
        const auto pump = [&d](double s) { d.pump(s); };
        GtkWidget* offer = nullptr;
        ASSERT_TRUE(d.wait_until([&] {
            return (offer = shown_window_named("client-certificate"));
        })) << "nobody asked for a certificate";
        d.pump(0.3);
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

    // A server that asks every client for a certificate and takes only `user`'s:
    // with another the handshake fails; without one it answers all the same.
    void start_server(Driver& d, const UserCertificate& user) {
        ASSERT_TRUE(own_.ok());
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), own_.certificate(), "127.0.0.1");
        server_ = std::make_unique<OpenSslServer>(
            std::vector<std::string>{"-verify", "1", "-verify_return_error", "-CAfile", user.crt},
            own_.certificate());
        ASSERT_TRUE(d.wait_until([&] { return server_->ready(); }, 10));
    }

    std::string dir_;
    HttpsServer own_;  // for its certificate
    std::unique_ptr<OpenSslServer> server_;
};

TEST_F(ClientCertificateTest, TheUserChoosesAFileAndAWrongOneCanBeChosenAgain) {
    const UserCertificate mine(dir_, "ann");
    const UserCertificate other(dir_, "bob");
    ASSERT_NE(mine.certificate, nullptr);
    ASSERT_NE(other.certificate, nullptr);
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        ASSERT_NO_FATAL_FAILURE(start_server(d, mine));
        ASSERT_TRUE(d.connect_by_typing(server_->origin()));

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

// Going on without a certificate leaves the server to answer as it will.
TEST_F(ClientCertificateTest, ContinuingWithoutOneShowsTheServersAnswer) {
    const UserCertificate mine(dir_, "ann");
    ASSERT_NE(mine.certificate, nullptr);
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        ASSERT_NO_FATAL_FAILURE(start_server(d, mine));
        ASSERT_TRUE(d.connect_by_typing(server_->origin()));
        GtkWidget* offer = nullptr;
        ASSERT_TRUE(
            d.wait_until([&] { return (offer = shown_window_named("client-certificate")); }));
        d.pump(0.3);
        ASSERT_TRUE(press_x_key(offer, "Escape", {}, [&](double s) { d.pump(s); }));
        EXPECT_TRUE(d.wait_until([&] { return page_says(d, "no client certificate available"); }))
            << page_title(d);
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
