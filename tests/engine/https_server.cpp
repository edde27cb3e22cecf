#include "https_server.h"

#include <libsoup/soup.h>

#include <filesystem>

namespace quillora::testing {
namespace {

namespace fs = std::filesystem;

GTlsCertificate* make_certificate() {
    char pattern[] = "/tmp/quillora-cert-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) {
        return nullptr;
    }
    const std::string cert = std::string(dir) + "/cert.pem";
    const std::string key = std::string(dir) + "/key.pem";
    const char* argv[] = {"openssl",
                          "req",
                          "-x509",
                          "-newkey",
                          "ec",
                          "-pkeyopt",
                          "ec_paramgen_curve:prime256v1",
                          "-nodes",
                          "-days",
                          "2",
                          "-subj",
                          "/CN=127.0.0.1",
                          "-addext",
                          "subjectAltName=IP:127.0.0.1",
                          "-keyout",
                          key.c_str(),
                          "-out",
                          cert.c_str(),
                          nullptr};
    gint status = -1;
    GError* error = nullptr;
    GTlsCertificate* result = nullptr;
    if (g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, nullptr, nullptr, &status, &error) &&
        g_spawn_check_wait_status(status, nullptr)) {
        result = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
    }
    if (error != nullptr) {
        g_printerr("test certificate: %s\n", error->message);
        g_clear_error(&error);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return result;
}

}  // namespace

HttpsServer::HttpsServer() {
    certificate_ = make_certificate();
    if (certificate_ == nullptr) {
        return;
    }
    server_ = soup_server_new("tls-certificate", certificate_, nullptr);
    soup_server_add_handler(
        server_, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
            static_cast<HttpsServer*>(self)->paths_.emplace_back(path);
            const std::string body = std::string("<!doctype html><title>") + kTitle +
                                     "</title><p id=server>Served over HTTPS</p>";
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(),
                                             body.size());
        },
        this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0,
                                  static_cast<SoupServerListenOptions>(
                                      SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS),
                                  &error)) {
        g_printerr("test server: %s\n", error->message);
        g_clear_error(&error);
        g_clear_object(&server_);
        return;
    }
    GSList* uris = soup_server_get_uris(server_);
    if (uris != nullptr) {
        origin_ =
            "https://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

HttpsServer::~HttpsServer() {
    if (server_ != nullptr) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    g_clear_object(&certificate_);
}

}  // namespace quillora::testing
