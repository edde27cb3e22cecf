// What a media server's player draws over the film, in the program's own window on
// the user's path: the player page's address typed into the connect page and sent
// with Return, then the pixels the X server shows.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "harness.h"
#include "media_server.h"
#include "x_capture.h"

namespace quillora::testing {
namespace {

using nlohmann::json;

// Pixels of one pure colour that the dark film (greys only) never shows.
int pixels_where(const Capture& shot, const std::function<bool(int, int, int)>& colour) {
    int count = 0;
    for (const std::uint32_t p : shot.rgb) {
        if (colour(static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                   static_cast<int>(p & 0xff))) {
            ++count;
        }
    }
    return count;
}

bool magenta(int r, int g, int b) {
    return r > 180 && g < 90 && b > 180;
}
bool green(int r, int g, int b) {
    return g > 180 && r < 90 && b < 90;
}
bool yellow(int r, int g, int b) {
    return r > 180 && g > 180 && b < 90;
}

json page_report(Driver& d) {
    return json::parse(d.js("return Object.assign({}, report, {time: media.currentTime,"
                            "  paused: media.paused, seeking: media.seeking});",
                            2),
                       nullptr, false);
}

// Opens `page` (a player page with its query) as a user does and waits until its
// film plays.
json open_subtitle_page(Driver& d, const std::string& page) {
    EXPECT_TRUE(d.wait_for_load());
    HttpsServer& server = media_server(d);
    EXPECT_TRUE(server.ok());
    EXPECT_TRUE(open_by_typing(d, server, "/test/" + page));
    json report;
    d.wait_until([&] {
        report = page_report(d);
        return report.is_object() && (!report["error"].is_null() || report["started"] == true);
    });
    if (!report.is_object()) {
        ADD_FAILURE() << "the player page never reported: " << d.js("return location.href;") << " "
                      << d.js("return report;");
        return json::object({{"error", "no report"}});
    }
    return report;
}

// What the window shows while the film's time is within [from, to]: the first
// capture in that time for which `shows` holds, else the last one taken in it
// (empty if the film never got there). The subtitles are drawn a little after
// their frame, later still on a busy machine, so the whole span counts.
Capture shot_between(Driver& d, double from, double to,
                     const std::function<bool(const Capture&)>& shows) {
    Capture shot;
    d.wait_until([&] {
        const json r = page_report(d);
        if (!r.is_object() || r["seeking"] == true) {
            return false;
        }
        const double time = r["time"].get<double>();
        if (time > to && shot.width > 0) {
            return true;
        }
        if (time < from || time > to) {
            return false;
        }
        shot = capture_window(d.window());
        return shows(shot);
    });
    return shot;
}

void seek_to(Driver& d, double seconds) {
    d.js("media.currentTime = " + std::to_string(seconds) + ";");
}

// jassub (WebAssembly in a worker, drawing on a canvas it took over with
// transferControlToOffscreen) draws each styled line in step with the frames the
// engine presents: requestVideoFrameCallback must fire with the film's frames
// from its first second, also on a machine without a GPU.
TEST(Subtitles, StyledSubtitlesShowAtTheirTimeAndAfterASeek) {
    const int code = run_program([](Driver& d) {
        const json started = open_subtitle_page(d, "subtitles.html?styled=1");
        ASSERT_TRUE(started["error"].is_null()) << started.dump();
        ASSERT_EQ(started["rendererReady"], true) << started.dump();

        const Capture first = shot_between(
            d, 1.6, 3.6, [](const Capture& c) { return pixels_where(c, magenta) > 300; });
        ASSERT_GT(first.width, 0) << "the film never reached its first line";
        save_png(first, "subtitles-styled-first.png");
        EXPECT_GT(pixels_where(first, magenta), 300) << "the first styled line is not drawn";
        EXPECT_LT(pixels_where(first, green), 20);

        // Frames came from the first second on, each with its own time and count.
        const json r = page_report(d);
        ASSERT_TRUE(r["firstFrame"].is_object()) << r.dump();
        EXPECT_LT(r["firstFrame"]["mediaTime"].get<double>(), 1.0) << r.dump();
        EXPECT_GT(r["firstFrame"]["presentationTime"].get<double>(), 0) << r.dump();
        EXPECT_EQ(r["firstFrame"]["width"], 320) << r.dump();
        EXPECT_GT(r["lastFrame"]["presentedFrames"].get<int>(),
                  r["firstFrame"]["presentedFrames"].get<int>() + 15)
            << r.dump();
        EXPECT_GT(r["lastFrame"]["mediaTime"].get<double>(), 1.5) << r.dump();
        // The film runs at 15 frames a second; the page saw most of them.
        EXPECT_GT(r["frames"].get<int>(), 15) << r.dump();

        seek_to(d, 7.5);
        const Capture second = shot_between(
            d, 7.7, 9.6, [](const Capture& c) { return pixels_where(c, green) > 300; });
        ASSERT_GT(second.width, 0) << "the film never reached the second line after the seek";
        save_png(second, "subtitles-styled-after-seek.png");
        EXPECT_GT(pixels_where(second, green), 300) << "the second line is not drawn after a seek";
        EXPECT_LT(pixels_where(second, magenta), 20) << "the first line stayed after the seek";
    });
    EXPECT_EQ(code, 0);
}

// A server's player that fetched the subtitles itself adds their cues from
// script to a <track> element with no source: both cues show at their time, and
// the film plays as with no track at all.
void expect_both_cues_shown(const std::string& page, const std::string& shots) {
    const int code = run_program([&](Driver& d) {
        const json started = open_subtitle_page(d, page);
        ASSERT_TRUE(started["error"].is_null()) << started.dump();

        const Capture first = shot_between(
            d, 1.2, 3.6, [](const Capture& c) { return pixels_where(c, yellow) > 200; });
        ASSERT_GT(first.width, 0) << "the film never reached the first cue: " << page_report(d);
        save_png(first, shots + "-first.png");
        EXPECT_EQ(d.js("return cueCount();"), "2");
        EXPECT_EQ(d.js("return activeCues();"), R"(["FIRST CUE"])");
        EXPECT_GT(pixels_where(first, yellow), 200) << "the first cue is not drawn";

        seek_to(d, 7.0);
        const Capture second = shot_between(
            d, 7.2, 9.6, [](const Capture& c) { return pixels_where(c, yellow) > 200; });
        ASSERT_GT(second.width, 0) << "the film never reached the second cue: " << page_report(d);
        save_png(second, shots + "-second.png");
        EXPECT_EQ(d.js("return activeCues();"), R"(["SECOND CUE"])");
        EXPECT_GT(pixels_where(second, yellow), 200) << "the second cue is not drawn";
        // The first cue came, then the seek swapped it for the second: the page
        // heard both changes.
        EXPECT_GE(page_report(d)["cueChanges"].get<int>(), 2);
    });
    EXPECT_EQ(code, 0);
}

// The track made by script, turned on and given its first cue in one go.
TEST(Subtitles, CuesAddedFromScriptToATrackWithoutASourceShow) {
    expect_both_cues_shown("subtitles.html?captions=script", "captions-from-script");
}

// The track in the page's HTML, turned on and given its first cue as the page's
// script starts, before the film has loaded; the second once it has.
TEST(Subtitles, CuesAddedFromScriptToATrackInThePageShow) {
    expect_both_cues_shown("captions.html", "captions-in-page");
}

}  // namespace
}  // namespace quillora::testing
