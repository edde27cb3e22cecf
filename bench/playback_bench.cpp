// The playback benchmark's two halves (bench/playback.sh runs them; neither is a
// test):
//   playback_bench serve <player folder> <film folder>
//       serves them on a loopback HTTPS server with a certificate made for the
//       run: prints "origin https://..." and "certificate <PEM file>", then the
//       player's report ("report {...}") when it arrives, and ends after it;
//   playback_bench quillora <origin> <PEM file> <query>
//       runs Quillora's own shell, trusting that certificate for 127.0.0.1 only,
//       and opens the player there with <query>.
// The server is a process of its own for either browser, so that its memory and
// CPU time count for neither.

#include <glib/gstdio.h>
#include <webkit/webkit.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../tests/engine/harness.h"
#include "../tests/engine/https_server.h"
#include "platform/gl_renderer.h"
#include "platform/owned.h"

using quillora::testing::Driver;
using quillora::testing::HttpsServer;

namespace {

int serve(const char* player_folder, const char* film_folder) {
    HttpsServer server;
    std::string report;
    server.serve_folder("/test", player_folder);
    server.serve_folder("/film", film_folder);
    server.set_receiver("/report", [&report](const std::string& body) {
        report = body;
        std::printf("report %s\n", body.c_str());
        std::fflush(stdout);
    });
    gchar* pem = nullptr;
    g_object_get(server.certificate(), "certificate-pem", &pem, nullptr);
    const quillora::platform::Owned<gchar> owned_pem = quillora::platform::adopt(pem);
    const std::string pem_file =
        std::string(g_get_tmp_dir()) + "/playback-bench-" + std::to_string(getpid()) + ".pem";
    if (pem == nullptr || !g_file_set_contents(pem_file.c_str(), pem, -1, nullptr)) {
        std::fprintf(stderr, "could not write the certificate\n");
        return 1;
    }
    std::printf("origin %s\ncertificate %s\n", server.origin().c_str(), pem_file.c_str());
    std::fflush(stdout);
    while (report.empty()) {
        g_main_context_iteration(nullptr, TRUE);
    }
    g_remove(pem_file.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "serve") == 0) {
        return serve(argv[2], argv[3]);
    }
    if (argc != 5 || std::strcmp(argv[1], "quillora") != 0) {
        std::fprintf(stderr,
                     "usage: %s serve <player folder> <film folder>\n"
                     "       %s quillora <origin> <PEM file> <query>\n",
                     argv[0], argv[0]);
        return 2;
    }
    // As the program's own main does, before any thread starts.
    quillora::platform::draw_on_the_cpu_without_gpu();
    const std::string origin = argv[2];
    const std::string query = argv[4];
    GError* error = nullptr;
    const quillora::platform::Owned<GTlsCertificate> certificate =
        quillora::platform::adopt(g_tls_certificate_new_from_file(argv[3], &error));
    if (!certificate) {
        const quillora::platform::Owned<GError> owned_error = quillora::platform::adopt(error);
        std::fprintf(stderr, "could not read the certificate: %s\n", error->message);
        return 1;
    }
    return quillora::testing::run_program([&](Driver& d) {
        d.wait_for_load();
        // Only this benchmark process trusts the throwaway certificate.
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), certificate.get(), "127.0.0.1");
        d.load(origin + "/test/player.html?" + query);
        // The server ends the run once the player has reported.
        d.wait_until([] { return false; }, 600);
    });
}
