// A server that asks for a certificate that identifies the user, in the
// program's own window: the user chooses a certificate file through the file
// chooser, a wrong one gets a way to choose again, a PKCS #12 file asks for its
// password, and the choice holds for the rest of the run.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

bool openssl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "openssl");
    std::vector<char*> argv;
    for (std::string& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    gint status = -1;
    return g_spawn_sync(nullptr, argv.data(), nullptr,
                        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                 G_SPAWN_STDERR_TO_DEV_NULL),
                        nullptr, nullptr, nullptr, nullptr, &status, nullptr) != 0 &&
           status == 0;
}

// A user's certificate, as a PEM file with its key and as a PKCS #12 file.
struct UserCertificate {
    std::string pem;
    std::string pkcs12;
    GTlsCertificate* certificate = nullptr;

    UserCertificate(const std::string& dir, const std::string& name) {
        const std::string base = dir + "/" + name;
        if (!openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-days", "2", "-subj", "/CN=" + name, "-keyout", base + ".key",
                      "-out", base + ".crt"}) ||
            !openssl({"pkcs12", "-export", "-in", base + ".crt", "-inkey", base + ".key", "-out",
                      base + ".p12", "-passout", "pass:open sesame"})) {
            return;
        }
        pem = base + ".pem";
        std::filesystem::copy_file(base + ".crt", pem);
        std::ofstream(pem, std::ios::app) << std::ifstream(base + ".key").rdbuf();
        pkcs12 = base + ".p12";
        certificate = g_tls_certificate_new_from_file(pem.c_str(), nullptr);
    }
    ~UserCertificate() { g_clear_object(&certificate); }
};

std::string title_of(Driver& d) {
    return d.js("return document.title;", 2);
}

GtkWidget* shown_file_chooser() {
    GListModel* windows = gtk_window_get_toplevels();
    GtkWidget* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(windows) && found == nullptr; ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(windows, i));
        if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_mapped(window) != FALSE) {
            found = window;
        }
        g_object_unref(window);
    }
    return found;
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
    // file's path typed into the file chooser, Return.
    void choose(Driver& d, const std::string& path) {
        const auto pump = [&d](double s) { d.pump(s); };
        GtkWidget* offer = nullptr;
        ASSERT_TRUE(d.wait_until([&] {
            return (offer = shown_window_named("client-certificate"));
        })) << "nobody asked for a certificate";
        d.pump(0.3);
        ASSERT_TRUE(press_x_key(offer, "Return", {}, pump));
        GtkWidget* chooser = nullptr;
        ASSERT_TRUE(d.wait_until([&] { return (chooser = shown_file_chooser()); }))
            << "no file chooser";
        d.pump(0.5);
        ASSERT_TRUE(press_x_key(chooser, "l", {"Control_L"}, pump));
        ASSERT_TRUE(type_x_text(chooser, path, pump));
        d.pump(0.3);
        ASSERT_TRUE(press_x_key(chooser, "Return", {}, pump));
    }

    std::string dir_;
};

TEST_F(ClientCertificateTest, TheUserChoosesAFileAndAWrongOneCanBeChosenAgain) {
    const UserCertificate mine(dir_, "ann");
    const UserCertificate other(dir_, "bob");
    ASSERT_NE(mine.certificate, nullptr);
    ASSERT_NE(other.certificate, nullptr);
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        ASSERT_TRUE(server.ok());
        server.require_client_certificate(mine.certificate);
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");
        ASSERT_TRUE(d.connect_by_typing(server.origin() + "/library/"));

        // Someone else's certificate: the server turns it down; the failure page
        // says so, and Try again asks again, with why.
        ASSERT_NO_FATAL_FAILURE(choose(d, other.pem));
        EXPECT_TRUE(d.wait_until([&] {
            return title_of(d) == json_string("The server did not accept your certificate");
        })) << title_of(d);
        d.pump(0.5);
        ASSERT_TRUE(click_element(d, "try-again"));
        GtkWidget* again = nullptr;
        EXPECT_TRUE(d.wait_until([&] {
            again = shown_window_named("client-certificate");
            return again != nullptr && texts_in(again).find("did not accept") != std::string::npos;
        })) << (again != nullptr ? texts_in(again) : title_of(d));

        // The user's own, as PKCS #12: its password, then the server's page.
        ASSERT_NO_FATAL_FAILURE(choose(d, mine.pkcs12));
        GtkWidget* password = nullptr;
        ASSERT_TRUE(d.wait_until([&] {
            return (password = shown_window_named("client-certificate-password"));
        })) << "no password asked for the PKCS #12 file";
        d.pump(0.3);
        ASSERT_TRUE(type_x_text(password, "open sesame", [&](double s) { d.pump(s); }));
        ASSERT_TRUE(press_x_key(password, "Return", {}, [&](double s) { d.pump(s); }));
        EXPECT_TRUE(d.wait_until([&] { return title_of(d) == json_string(HttpsServer::kTitle); }))
            << title_of(d);

        // The choice holds for the rest of the run.
        d.js("location.assign('/library/next'); return 1;");
        EXPECT_TRUE(d.wait_until(
            [&] { return d.js("return location.pathname;", 2) == json_string("/library/next"); }));
        EXPECT_EQ(shown_window_named("client-certificate"), nullptr);
    });
    EXPECT_EQ(code, 0);
}

// Going on without a certificate leaves the server to say what it says.
TEST_F(ClientCertificateTest, ContinuingWithoutOneShowsTheServersAnswer) {
    const UserCertificate mine(dir_, "ann");
    ASSERT_NE(mine.certificate, nullptr);
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        ASSERT_TRUE(server.ok());
        server.require_client_certificate(mine.certificate);
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");
        ASSERT_TRUE(d.connect_by_typing(server.origin() + "/"));
        GtkWidget* offer = nullptr;
        ASSERT_TRUE(
            d.wait_until([&] { return (offer = shown_window_named("client-certificate")); }));
        d.pump(0.3);
        ASSERT_TRUE(press_x_key(offer, "Escape", {}, [&](double s) { d.pump(s); }));
        EXPECT_TRUE(d.wait_until([&] {
            return title_of(d) == json_string(HttpsServer::kNoCertificateTitle);
        })) << title_of(d);
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
