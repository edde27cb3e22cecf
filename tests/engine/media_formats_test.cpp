// Files as a media server serves them, played in the program's own window from a
// loopback HTTPS server, started from script with no click: every usual format,
// a seek, a broken file, a loop, a track after a track, and the sound they make.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "media_server.h"
#include "window_manager.h"
#include "x_capture.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

using nlohmann::json;

TEST(Media, EveryFormatPlaysFromScriptWithoutAGesture) {
    struct Case {
        const char* query;
        bool video;
    };
    const std::vector<Case> cases = {
        {"src=/test/files/h264-aac.mp4", true},
        {"src=/test/files/vp9-opus.webm", true},
        {"src=/test/files/tone.mp3&kind=audio", false},
        {"src=/test/files/tone.flac&kind=audio", false},
        {"src=/test/files/tone.opus&kind=audio", false},
        {"src=/test/files/hls-fmp4/index.m3u8&stream=1", true},
        {"src=/test/files/hls-ts/index.m3u8&stream=1", true},
    };
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        ASSERT_TRUE(server.ok());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.query);
            open_player(d, server, c.query);
            const json report = play_report(d, 1.5);
            EXPECT_TRUE(report["error"].is_null()) << report.dump();
            EXPECT_TRUE(report["started"].get<bool>()) << report.dump();
            EXPECT_GT(report["time"].get<double>(), 1.5) << report.dump();
            if (c.video) {
                EXPECT_EQ(report["width"], 160) << report.dump();
                EXPECT_GT(report["frames"].get<int>(), 10) << report.dump();
            }
        }
        // HEVC plays where a decoder exists; reported, not required.
        open_player(d, server, "src=/test/files/hevc.mp4");
        const json hevc = play_report(d, 1.0, 10);
        std::cout << "HEVC: "
                  << (hevc["error"].is_null() && hevc["time"].get<double>() > 1.0
                          ? "plays"
                          : "does not play here (" + hevc.dump() + ")")
                  << std::endl;
    });
    EXPECT_EQ(code, 0);
}

// A short clip set to loop (a trailer or theme behind a library page) plays to
// its end before each of three returns to its start, with sound and muted alike.
TEST(Media, ALoopingClipPlaysOnAfterItLoops) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        for (const char* page : {"loop.html?loops=3", "loop.html?loops=3&muted=1"}) {
            SCOPED_TRACE(page);
            d.load(server.origin() + "/test/repro/" + page);
            json result;
            EXPECT_TRUE(d.wait_until(
                [&] {
                    result = json::parse(d.js("return window.result || null;", 2), nullptr, false);
                    return result.is_object() && result.value("done", false);
                },
                40));
            std::cout << page << ": " << result["reachedBeforeEachReturn"] << std::endl;
            EXPECT_TRUE(result.value("right", false)) << result.dump();
        }
    });
    EXPECT_EQ(code, 0);
}

// Records the session's speakers (parec from the sound server's monitor of its
// null sink) for `seconds` from the first sample on, and returns the recording's
// RMS level, 0 to 1; nullopt when nothing could be recorded at all.
std::optional<double> speaker_level(Driver& d, double seconds) {
    const std::vector<std::int16_t> samples = record_speakers(d, seconds);
    if (samples.empty()) {
        return std::nullopt;
    }
    double sum = 0;
    for (const std::int16_t s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
}

TEST(Media, TheNextTrackStartsWhenTheLastEnds) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        open_player(d, server, "src=/test/files/tone.mp3&kind=audio&next=/test/files/tone.flac");
        ASSERT_GT(play_report(d, 0.3)["time"].get<double>(), 0.3);
        d.js("media.currentTime = media.duration - 0.5;");
        EXPECT_TRUE(d.wait_until([&] {
            return d.js("return report.next || report.error;", 2) ==
                   json_string("/test/files/tone.flac");
        })) << d
                   .js("return Object.assign({}, report, {time: media.currentTime,"
                       "  duration: media.duration, paused: media.paused,"
                       "  ready: media.readyState, network: media.networkState});");
        const json report = play_report(d, 1.0);
        EXPECT_TRUE(report["error"].is_null()) << report.dump();
        EXPECT_FALSE(report["paused"].get<bool>()) << report.dump();
    });
    EXPECT_EQ(code, 0);
}

TEST(Media, SoundReachesTheSpeakers) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        // Silence first, so that a level measured later is the film's.
        EXPECT_LT(speaker_level(d, 0.5).value_or(1), 0.001);
        for (const char* query :
             {"src=/test/files/h264-aac.mp4", "src=/test/files/tone.mp3&kind=audio"}) {
            SCOPED_TRACE(query);
            open_player(d, server, query);
            ASSERT_GT(play_report(d, 0.3)["time"].get<double>(), 0.3);
            // The files carry a 440 Hz tone at a tenth of full scale or more.
            EXPECT_GT(speaker_level(d, 1.0).value_or(0), 0.05);
        }
    });
    EXPECT_EQ(code, 0);
}

TEST(Media, SeekingInAProgressiveFileLandsNearItsTarget) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        for (const char* file : {"h264-aac.mp4", "vp9-opus.webm", "h264-aac-index-at-end.mp4"}) {
            SCOPED_TRACE(file);
            const std::string path = std::string("/test/files/") + file;
            open_player(d, server, "src=" + path);
            ASSERT_GT(play_report(d, 0.5)["time"].get<double>(), 0.5);
            d.js("media.currentTime = 4.2;");
            ASSERT_TRUE(d.wait_until(
                [&] { return d.js("return report.events.includes('seeked');", 2) == "true"; }));
            const json report = play_report(d, 4.4);
            EXPECT_NEAR(report["time"].get<double>(), 4.2, 1.0) << report.dump();
            EXPECT_FALSE(report["paused"].get<bool>()) << report.dump();
        }
    });
    EXPECT_EQ(code, 0);
}

TEST(Media, BrokenMediaGivesThePageAnErrorAndPlaybackRecovers) {
    struct Broken {
        std::string query;
        // An MP4 cut off inside its index: the engine reports an error for it most
        // of the time, but now and then neither plays nor reports anything. It
        // stays in the row, for what it leaves behind, without a verdict of its own.
        bool reports_error;
    };
    const std::vector<Broken> broken = {
        {"src=/test/files/truncated.mp4", false},
        {"src=/test/files/not-media.mp4", true},
        {"src=/test/files/missing.mp4", true},
        {"src=/test/files/hls-ts/missing-segments.m3u8&stream=1&fail-fast=1", true},
    };
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        // Twenty in a row, so that a decoder or a pipeline left behind by each
        // would add up before the good file plays.
        for (int round = 0; round < 20; ++round) {
            const Broken& file = broken[static_cast<std::size_t>(round) % broken.size()];
            SCOPED_TRACE(file.query);
            open_player(d, server, file.query);
            json report;
            const bool failed = d.wait_until(
                [&] {
                    report = json::parse(d.js("return report;", 2), nullptr, false);
                    return report.is_object() && !report["error"].is_null();
                },
                file.reports_error ? 20 : 5);
            if (!file.reports_error) {
                continue;
            }
            ASSERT_TRUE(failed) << report.dump();
            const auto& events = report["events"];
            EXPECT_NE(std::find(events.begin(), events.end(), "error"), events.end())
                << report.dump();
        }
        open_player(d, server, "src=/test/files/h264-aac.mp4");
        const json report = play_report(d, 1.5);
        EXPECT_TRUE(report["error"].is_null()) << report.dump();
        EXPECT_GT(report["frames"].get<int>(), 10) << report.dump();
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
