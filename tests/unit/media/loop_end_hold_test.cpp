#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "app/media/loop_end_hold.h"

namespace quillora {
namespace {

using std::chrono::milliseconds;

TEST(LoopEnd, AHeldEndIsLetThroughOnlyOnceTheFilmHasPlayedToIt) {
    struct Case {
        const char* name;
        std::optional<std::chrono::nanoseconds> position;
        std::optional<std::chrono::nanoseconds> end;
        bool playing;
        milliseconds unmoved_for;
        bool reached;
    };
    const milliseconds six_seconds{6000};
    for (const Case& c : {
             // The demuxer's word comes while the film shows its first second.
             Case{"early", milliseconds{830}, six_seconds, true, milliseconds{0}, false},
             Case{"a second short", milliseconds{5000}, six_seconds, true, milliseconds{40}, false},
             Case{"on the last frame", milliseconds{5958}, six_seconds, true, milliseconds{0},
                  true},
             Case{"at the end", six_seconds, six_seconds, true, milliseconds{0}, true},
             // Paused by the user short of the end: it waits for the film.
             Case{"paused early", milliseconds{3000}, six_seconds, false, milliseconds{4000},
                  false},
             // Its data ran out before the stated end: the position stands.
             Case{"stands while playing", milliseconds{5500}, six_seconds, true, milliseconds{500},
                  true},
             Case{"a slow frame", milliseconds{5500}, six_seconds, true, milliseconds{200}, false},
             Case{"end unknown, playing on", milliseconds{2000}, std::nullopt, true,
                  milliseconds{100}, false},
             Case{"end unknown, standing", milliseconds{2000}, std::nullopt, true,
                  milliseconds{600}, true},
             // Nothing to wait on: the engine's own timing, late at worst.
             Case{"no position", std::nullopt, six_seconds, true, milliseconds{0}, true},
         }) {
        EXPECT_EQ(loop_end_reached({.position = c.position,
                                    .end = c.end,
                                    .playing = c.playing,
                                    .unmoved_for = c.unmoved_for}),
                  c.reached)
            << c.name;
    }
}

}  // namespace
}  // namespace quillora
