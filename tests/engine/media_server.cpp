#include "media_server.h"

#include <webkit/webkit.h>

#include <functional>

namespace quillora::testing {

HttpsServer& media_server(Driver& d) {
    // Made once and kept: the tests of one process share it, as a user's session
    // shares one server.
    static HttpsServer* server = nullptr;
    if (server == nullptr) {
        server = new HttpsServer();
        server->serve_folder("/test", MEDIA_DIR);
    }
    webkit_network_session_allow_tls_certificate_for_host(
        webkit_web_view_get_network_session(d.view()), server->certificate(), "127.0.0.1");
    return *server;
}

bool open_by_typing(Driver& d, HttpsServer& server, const std::string& page) {
    const std::string room = "/open-" + std::to_string(std::hash<std::string>{}(page)) + "/";
    server.set_redirect(room, page);
    return d.connect_by_typing(server.origin() + room);
}

}  // namespace quillora::testing
