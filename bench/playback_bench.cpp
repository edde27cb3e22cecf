// The playback benchmark's two halves (bench/playback.sh runs them; neither is a
// test):
//   playback_bench quillora <player folder> <film folder> <query>
//       runs Quillora's own shell, serves the player and the film on a loopback
//       HTTPS server, opens the player with <query>, and prints the player's
//       report ("report {...}") when it arrives;
//   playback_bench serve <player folder> <film folder>
//       only serves them, for another browser: prints "origin https://..." and
//       then the report, and ends after it.

#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../tests/engine/harness.h"
#include "../tests/engine/https_server.h"

using quillora::testing::Driver;
using quillora::testing::HttpsServer;

namespace {

void serve(HttpsServer& server, const char* player_folder, const char* film_folder,
           std::string& report) {
    server.serve_folder("/test", player_folder);
    server.serve_folder("/film", film_folder);
    server.set_receiver("/report", [&report](const std::string& body) {
        report = body;
        std::printf("report %s\n", body.c_str());
        std::fflush(stdout);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "serve") == 0) {
        HttpsServer server;
        std::string report;
        serve(server, argv[2], argv[3], report);
        std::printf("origin %s\n", server.origin().c_str());
        std::fflush(stdout);
        while (report.empty()) {
            g_main_context_iteration(nullptr, TRUE);
        }
        return 0;
    }
    if (argc != 5 || std::strcmp(argv[1], "quillora") != 0) {
        std::fprintf(stderr, "usage: %s quillora|serve <player folder> <film folder> [query]\n",
                     argv[0]);
        return 2;
    }
    return quillora::testing::run_program([&](Driver& d) {
        d.wait_for_load();
        HttpsServer server;
        std::string report;
        serve(server, argv[2], argv[3], report);
        // Only this benchmark process trusts the throwaway certificate.
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");
        d.load(server.origin() + "/test/player.html?" + argv[4]);
        d.wait_until([&] { return !report.empty(); }, 600);
    });
}
