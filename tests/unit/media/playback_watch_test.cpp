/*
 * Checks that two exact strings parse to true and false, and that near misses give nullopt, with
 * nothing trimmed or case-folded.
 */
#include <gtest/gtest.h>

#include "app/media/playback_watch.h"

namespace quillora {
namespace {

TEST(PlaybackWatch, OnlyExactVideoReportsCount) {
    EXPECT_EQ(parse_video_report("video:1"), true);
    EXPECT_EQ(parse_video_report("video:0"), false);
    for (const char* other : {"", "video:", "video:2", "video:1 ", "VIDEO:1", "audio:1"}) {
        EXPECT_EQ(parse_video_report(other), std::nullopt) << other;
    }
}

}  // namespace
}  // namespace quillora
