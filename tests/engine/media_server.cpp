/*
 * Gives the media tests one shared HTTPS server, ways to open pages from it, a poll of a page's
 * playback state and a recording of the speakers. A test calls media_server first, since that also
 * makes the view's session accept the server's certificate, then opens a page and reads it through
 * play_report. The waiting goes through the Driver, with results fetched by script or read from a
 * pipe.
 */
#include "media_server.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "base/script_text.h"

namespace quillora::testing {

HttpsServer& media_server(Driver& d) {
    // Made once and kept: the tests of one process share it, as a user's session
    // shares one server.
    static HttpsServer* server = nullptr;
    if (server == nullptr) {
        server = new HttpsServer();
        server->serve_folder("/test", MEDIA_DIR);
    }
    // Repeated on every call, because the server outlives a Driver while the exception belongs to
    // the network session of the current view.
    webkit_network_session_allow_tls_certificate_for_host(
        webkit_web_view_get_network_session(d.view()), server->certificate(), "127.0.0.1");
    return *server;
}

// The query is appended unchanged, so callers percent-encode their values.
void open_player(Driver& d, HttpsServer& server, const std::string& query) {
    d.load(server.origin() + "/test/player.html?" + query);
}

bool open_by_typing(Driver& d, HttpsServer& server, const std::string& page) {
    // Hashing the page gives each its own short address to type, which the server redirects to the
    // page.
    const std::string room = "/open-" + std::to_string(std::hash<std::string>{}(page)) + "/";
    server.set_redirect(room, page);
    return d.connect_by_typing(server.origin() + room);
}

// `typed` carries over between calls: the first one types the address, later ones navigate by
// script. `page` must be a path with its query, as the wait compares it exactly.
bool open_in_turn(Driver& d, HttpsServer& server, const std::string& page, bool& typed) {
    if (!typed) {
        typed = true;
        if (!open_by_typing(d, server, page)) {
            return false;
        }
    } else {
        d.js("location.href = " + json_string(page) + ";");
    }
    // The address is checked as well, because the previous document may still report itself
    // complete.
    return d.wait_until([&] {
        return d.js("return location.pathname + location.search;", 2) == json_string(page) &&
               d.js("return document.readyState;", 2) == "\"complete\"";
    });
}

// Returns the last report read, even on a timeout, so callers check the time or error themselves.
nlohmann::json play_report(Driver& d, double seconds, double timeout) {
    nlohmann::json report;
    d.wait_until(
        [&] {
            report = nlohmann::json::parse(
                d.js("const q = media.getVideoPlaybackQuality ? media.getVideoPlaybackQuality()"
                     "                                       : null;"
                     "return Object.assign({}, report, {time: media.currentTime,"
                     "  paused: media.paused, width: media.videoWidth || 0,"
                     "  frames: q ? q.totalVideoFrames : 0,"
                     "  dropped: q ? q.droppedVideoFrames : 0});",
                     2),
                nullptr, false);
            return report.is_object() &&
                   (!report["error"].is_null() || report["time"].get<double>() > seconds);
        },
        timeout);
    return report;
}

std::vector<std::int16_t> record_speakers(Driver& d, double seconds,
                                          const std::function<void()>& started) {
    const char* argv[] = {
        "parec",       "--device=speakers.monitor", "--raw", "--format=s16le", "--channels=1",
        "--rate=8000", "--latency-msec=50",         nullptr};
    GPid pid = 0;
    int out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(argv), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
            nullptr, &pid, nullptr, &out, nullptr, &error)) {
        ADD_FAILURE() << "parec: " << error->message;
        g_clear_error(&error);
        return {};
    }
    // Without O_NONBLOCK, read would block on an empty pipe and hold up the wait and its timeout.
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    bool begun = false;
    std::vector<std::int16_t> samples;
    const auto wanted = static_cast<std::size_t>(seconds * 8000);
    d.wait_until(
        [&] {
            std::int16_t buffer[4096];
            ssize_t got = 0;
            while ((got = read(out, buffer, sizeof buffer)) > 0) {
                // `got` counts bytes and a sample takes two, so 4096 bytes add 2048 samples.
                samples.insert(samples.end(), buffer, buffer + got / 2);
            }
            if (!begun && !samples.empty()) {
                // `started` runs once, when sound data is already arriving, so what it triggers
                // falls within the recording.
                begun = true;
                if (started) {
                    started();
                }
            }
            return samples.size() >= wanted;
        },
        seconds + 10);
    kill(pid, SIGTERM);
    close(out);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
    // A recording cut short is dropped whole: 0.5 s needs 4000 samples, and fewer return an empty
    // list.
    if (samples.size() < wanted) {
        samples.clear();
    }
    return samples;
}

}  // namespace quillora::testing
