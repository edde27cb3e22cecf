/*
 * Checks three small pieces of playback support: which desktop actions are blocked while media
 * plays, how a page's video report is parsed, and the message about missing decoders.
 */
#include <gtest/gtest.h>

#include "app/playback.h"

namespace quillora {
namespace {

TEST(Playback, WhatPlayingKeepsTheDesktopFromDoing) {
    struct Case {
        PlaybackState state;
        unsigned flags;
        std::string_view reason;
    };
    // Audio alone blocks suspend but lets the screen go idle. Video blocks both and decides the
    // reason even when audio plays too.
    const Case cases[] = {
        {{.video = false, .audio = false}, 0, ""},
        {{.video = false, .audio = true}, kInhibitSuspend, "Playing audio"},
        // A silent or muted film still keeps the screen on.
        {{.video = true, .audio = false}, kInhibitIdle | kInhibitSuspend, "Playing video"},
        {{.video = true, .audio = true}, kInhibitIdle | kInhibitSuspend, "Playing video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state.video << c.state.audio);
        EXPECT_EQ(inhibit_flags_for(c.state), c.flags);
        // The reason is worked out from the flags, not from the state, so no flags means an empty
        // text.
        EXPECT_EQ(inhibit_reason(c.flags), c.reason);
    }
}

TEST(Playback, OnlyExactVideoReportsCount) {
    EXPECT_EQ(parse_video_report("video:1"), true);
    // A present false differs from nullopt: the first says that video stopped, the second that the
    // message is not a video report.
    EXPECT_EQ(parse_video_report("video:0"), false);
    for (const char* other : {"", "video:", "video:2", "video:1 ", "VIDEO:1", "audio:1"}) {
        EXPECT_EQ(parse_video_report(other), std::nullopt) << other;
    }
}

TEST(Playback, MissingDecodersAreNamedWithThePackagesThatBringThem) {
    EXPECT_EQ(missing_decoders_message({}), "");
    const std::string both = missing_decoders_message({"H.264 video", "AAC audio"});
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(both.rfind("quillora: no decoder for H.264 video and AAC audio is installed", 0), 0u)
        << both;
    EXPECT_NE(both.find("gstreamer1.0-libav"), std::string::npos);
    EXPECT_EQ(both.find('\n'), std::string::npos) << "one line";
    // Commas separate the names except before the last, which is joined by "and".
    EXPECT_EQ(missing_decoders_message({"A", "B", "C"})
                  .rfind("quillora: no decoder for A, B and C is installed", 0),
              0u);
}

}  // namespace
}  // namespace quillora
