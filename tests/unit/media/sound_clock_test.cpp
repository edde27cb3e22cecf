#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/media/sound_clock.h"

namespace quillora {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct Step {
    milliseconds reported;
    milliseconds now;
    bool playing;
    bool stopped;
    milliseconds played;
};

void run(const char* name, const std::vector<Step>& steps) {
    StartedOutput output;
    for (const Step& step : steps) {
        EXPECT_EQ(output.time({.reported = step.reported,
                               .now = step.now,
                               .playing = step.playing,
                               .stopped = step.stopped}),
                  nanoseconds(step.played))
            << name << ", at " << step.now.count() << " ms";
    }
}

TEST(OutputClock, AnOutputThatWaitedBeforeItsFirstSoundHasPlayedOnlySinceThen) {
    // libpulse reports 6.7 s at the first start of a stream that waited 6.7 s,
    // then holds that until as much has been played, then goes on.
    run("waited", {
                      {milliseconds{3000}, milliseconds{3000}, false, false, milliseconds{0}},
                      {milliseconds{6700}, milliseconds{6700}, true, false, milliseconds{0}},
                      {milliseconds{6700}, milliseconds{7200}, true, false, milliseconds{500}},
                      // a report that creeps on is still ahead of what was played
                      {milliseconds{6750}, milliseconds{10000}, true, false, milliseconds{3300}},
                      // as much played as reported: from here on, the report holds
                      {milliseconds{6750}, milliseconds{13400}, true, false, milliseconds{6750}},
                      {milliseconds{9000}, milliseconds{15700}, true, false, milliseconds{9000}},
                  });
    // Paused meanwhile: the pause plays nothing.
    run("paused while ahead",
        {
            {milliseconds{5000}, milliseconds{5000}, true, false, milliseconds{0}},
            {milliseconds{5000}, milliseconds{6000}, true, false, milliseconds{1000}},
            {milliseconds{5000}, milliseconds{6100}, false, false, milliseconds{1000}},
            {milliseconds{5000}, milliseconds{9000}, false, false, milliseconds{1000}},
            {milliseconds{5000}, milliseconds{9000}, true, false, milliseconds{1000}},
            {milliseconds{5000}, milliseconds{10000}, true, false, milliseconds{2000}},
        });
}

TEST(OutputClock, AnOutputThatStartsAtOnceKeepsItsReportedTime) {
    run("at once", {
                       {milliseconds{0}, milliseconds{100}, true, false, milliseconds{0}},
                       {milliseconds{250}, milliseconds{350}, true, false, milliseconds{250}},
                       // paused: the report stands still, and so does the time
                       {milliseconds{900}, milliseconds{1000}, false, false, milliseconds{900}},
                       {milliseconds{900}, milliseconds{5000}, false, false, milliseconds{900}},
                       {milliseconds{1500}, milliseconds{5600}, true, false, milliseconds{1500}},
                   });
}

TEST(OutputClock, AnOutputOpenedAnewStartsAgainFromNothing) {
    run("reopened", {
                        {milliseconds{0}, milliseconds{0}, true, false, milliseconds{0}},
                        {milliseconds{4000}, milliseconds{4000}, true, false, milliseconds{4000}},
                        {milliseconds{4000}, milliseconds{4100}, false, true, milliseconds{0}},
                        // the new stream claims the time it waited, again
                        {milliseconds{2000}, milliseconds{6100}, false, false, milliseconds{0}},
                        {milliseconds{2000}, milliseconds{6100}, true, false, milliseconds{0}},
                        {milliseconds{2000}, milliseconds{6600}, true, false, milliseconds{500}},
                    });
}

}  // namespace
}  // namespace quillora
