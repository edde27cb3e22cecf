/*
 * Checks the two decisions behind resuming a download: ended_short tells whether a response
 * stopped before its due end, and resume_delay tells how long to wait before the next try, or
 * nullopt to give up. Both work from their arguments alone, so no network or clock is needed.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/media/web_source_resume.h"

namespace quillora {
namespace {

using std::chrono::milliseconds;

TEST(DownloadResume, OnlyAResponseThatEndsBeforeWhatWasAskedIsCut) {
    struct Case {
        const char* name;
        DownloadEnd end;
        bool cut;
    };
    // The due end is the smaller of stop and size. With size 1000, position 400 is short of stop
    // 600, while position 1000 with stop 5000 is complete because the file has no more.
    const Case cases[] = {
        {"cut at 30 %", {.size = 1000, .position = 300, .stop = {}, .seekable = true}, true},
        {"the whole file", {.size = 1000, .position = 1000, .stop = {}, .seekable = true}, false},
        {"a range read to its end",
         {.size = 1000, .position = 600, .stop = 600, .seekable = true},
         false},
        {"a range cut short", {.size = 1000, .position = 400, .stop = 600, .seekable = true}, true},
        {"a stop past the file's end",
         {.size = 1000, .position = 1000, .stop = 5000, .seekable = true},
         false},
        // Without a size or ranges, there is nothing to ask for again.
        {"a stream of unknown length",
         {.size = {}, .position = 300, .stop = {}, .seekable = true},
         false},
        {"a server without ranges",
         {.size = 1000, .position = 300, .stop = {}, .seekable = false},
         false},
        // A request that never got a byte is the server's answer, not a cut.
        {"nothing read", {.size = 1000, .position = 0, .stop = {}, .seekable = true}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ended_short(c.end), c.cut) << c.name;
    }
}

TEST(DownloadResume, TriesAtOnceThenBacksOffAndGivesUpAfterAMinute) {
    struct Case {
        unsigned attempts;
        milliseconds since_cut;
        std::optional<milliseconds> delay;
    };
    // The wait goes from 0 to 250 ms and doubles up to 2000 ms, where it stays even at 40 tries.
    // The time limit includes its edge: 59 s still gives a delay, 60 s gives none.
    const Case cases[] = {
        {0, milliseconds{0}, milliseconds{0}},
        {1, milliseconds{10}, milliseconds{250}},
        {2, milliseconds{300}, milliseconds{500}},
        {3, milliseconds{900}, milliseconds{1000}},
        {4, milliseconds{2000}, milliseconds{2000}},
        {40, milliseconds{59'000}, milliseconds{2000}},
        {30, milliseconds{60'000}, std::nullopt},
        // Time decides, however few the tries (a try can hang for long).
        {1, milliseconds{61'000}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resume_delay(c.attempts, c.since_cut), c.delay)
            << c.attempts << " tries, " << c.since_cut.count() << " ms";
    }
}

}  // namespace
}  // namespace quillora
