// Films played from a server whose network misbehaves as real ones do: a
// connection that drops in the middle of a film, a server away for a while. Each
// is reached as a user reaches it, by typing the address into the connect page.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "harness.h"
#include "https_server.h"
#include "media_server.h"

namespace quillora::testing {
namespace {

using nlohmann::json;

constexpr double kFilmSeconds = 30;

// A rate `times` as fast as the film plays, as a NAS on a middling link sends:
// fast enough to play, slow enough that a drop comes while the film plays.
std::size_t times_the_rate(double times, const std::string& file) {
    const auto bytes = std::filesystem::file_size(std::string(MEDIA_DIR) + "/files/long/" + file);
    return static_cast<std::size_t>(times * static_cast<double>(bytes) / kFilmSeconds);
}

TEST(Media, AFilmPlaysOnThroughAConnectionThatDrops) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        bool typed = false;
        // MP4 as Chromium plays it; Matroska with HEVC, which many libraries hold.
        for (const std::string file : {"film.mp4", "film.mkv"}) {
            SCOPED_TRACE(file);
            const std::string path = "/test/files/long/" + file;
            server.set_throttled("/test/files/long", times_the_rate(3, file));
            // At 30 % of the file, about nine seconds into the film.
            server.cut_once(path, 0.3);
            const std::string page = "/test/player.html?src=" + path;
            ASSERT_TRUE(open_in_turn(d, server, page, typed));
            const json report = play_report(d, 15, 40);
            EXPECT_GT(report.value("time", 0.0), 15) << report.dump();
            EXPECT_TRUE(report["error"].is_null()) << report.dump();
            EXPECT_FALSE(report.value("paused", true)) << report.dump();
            EXPECT_GE(server.requests_for(path), 2U) << "the rest of the film was never asked for";
        }
    });
    EXPECT_EQ(code, 0);
}

TEST(Media, AFilmPlaysOnWhenItsServerIsAwayForEightSeconds) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        const std::string path = "/test/files/long/film.mp4";
        // Half again as fast as the film plays: a few seconds ahead when the
        // server goes, so that the film runs dry and waits for it.
        server.set_throttled("/test/files/long", times_the_rate(1.5, "film.mp4"));
        ASSERT_TRUE(open_by_typing(d, server, "/test/player.html?src=" + path));
        const json before = play_report(d, 5, 20);
        ASSERT_GT(before.value("time", 0.0), 5) << before.dump();
        server.go_away(8);
        const json report = play_report(d, 22, 60);
        EXPECT_GT(report.value("time", 0.0), 22) << report.dump();
        EXPECT_TRUE(report["error"].is_null()) << report.dump();
        EXPECT_FALSE(report.value("paused", true)) << report.dump();
        // Connections were refused while it was away, and it was asked again.
        EXPECT_GE(server.requests_for(path), 2U);
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
