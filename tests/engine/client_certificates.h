#pragma once

// A server that asks for a certificate that identifies the user, and the
// user's certificates, for the tests of choosing one in the program's window.
// The user's certificate store is the one in $HOME: the fresh home the test
// binary runs in.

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

namespace quillora::testing {

// A user's certificate, as a PEM file with its key and as a PKCS #12 file.
struct UserCertificate {
    std::string crt;  // the certificate alone, as a server that trusts it keeps it
    std::string pem;
    std::string pkcs12;
    GTlsCertificate* certificate = nullptr;

    // An elliptic-curve key, or an RSA one.
    UserCertificate(const std::string& dir, const std::string& name, bool rsa = false) {
        const std::string base = dir + "/" + name;
        const std::vector<std::string> key =
            rsa ? std::vector<std::string>{"rsa:2048"}
                : std::vector<std::string>{"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"};
        std::vector<std::string> request{"req", "-x509", "-newkey"};
        request.insert(request.end(), key.begin(), key.end());
        request.insert(request.end(), {"-nodes", "-days", "2", "-subj", "/CN=" + name, "-keyout",
                                       base + ".key", "-out", base + ".crt"});
        if (!run_openssl(request) ||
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

// The program's offer of a certificate once it is on show and placed, or null
// when nobody asks.
inline GtkWidget* wait_for_offer(Driver& d) {
    GtkWidget* offer = nullptr;
    if (!d.wait_until([&] { return (offer = shown_window_named("client-certificate")); })) {
        return nullptr;
    }
    d.pump(0.3);
    return offer;
}

inline bool page_says(Driver& d, const std::string& words) {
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
        store_ = std::string(g_get_home_dir()) + "/.pki/nssdb";
        std::filesystem::remove_all(store_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(store_);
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

    // What every test starts with: the connect page up, that server started, its
    // address typed and sent with Return.
    void connect_to_server(Driver& d, const UserCertificate& user) {
        ASSERT_TRUE(d.wait_for_load());
        ASSERT_NO_FATAL_FAILURE(start_server(d, user));
        ASSERT_TRUE(d.connect_by_typing(server_->origin()));
    }

    std::string dir_;
    std::string store_;
    HttpsServer own_;  // for its certificate
    std::unique_ptr<OpenSslServer> server_;
};

}  // namespace quillora::testing
