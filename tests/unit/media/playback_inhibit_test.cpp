/*
 * Runs scripted playback events through PlaybackInhibit and compares the InhibitStep each call
 * returns: whether to let go of what is held, and what to ask of the portal or the screen saver.
 * The object sends nothing itself; its caller carries out the step and reports back with
 * portal_granted, portal_refused, screen_saver_answered or not_asked. While a request is out,
 * changes are only remembered, so the answer to it decides the next step. The flags and the reason
 * text are also checked on their own.
 */
#include "app/media/playback_inhibit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

constexpr unsigned kFilm = kInhibitIdle | kInhibitSuspend;
constexpr unsigned kMusic = kInhibitSuspend;

enum class Event {
    VideoOn,
    VideoOff,
    AudioOn,
    AudioOff,
    ReleaseAll,
    Granted,
    Refused,
    SaverAnswered
};

// Turns a table entry into the matching call, so that a whole sequence can be written as data.
InhibitStep apply(PlaybackInhibit& inhibit, Event event) {
    switch (event) {
        case Event::VideoOn:
            return inhibit.set_video(true);
        case Event::VideoOff:
            return inhibit.set_video(false);
        case Event::AudioOn:
            return inhibit.set_audio(true);
        case Event::AudioOff:
            return inhibit.set_audio(false);
        case Event::ReleaseAll:
            return inhibit.release_all();
        case Event::Granted:
            return inhibit.portal_granted();
        case Event::Refused:
            return inhibit.portal_refused();
        case Event::SaverAnswered:
            return inhibit.screen_saver_answered();
    }
    // Only a value outside the enum gets here. With no default case above, compilers can warn when
    // a new Event is not handled.
    return {};
}

struct Move {
    Event event;
    InhibitStep expected;
};

// An empty optional means that nothing is asked of that service. Release and a request can come
// together: step(true, kFilm) lets go of the old hold and asks for a film in one step.
InhibitStep step(bool release, std::optional<unsigned> portal = std::nullopt,
                 std::optional<unsigned> screen_saver = std::nullopt) {
    InhibitStep next;
    next.release = release;
    next.ask_portal = portal;
    next.ask_screen_saver = screen_saver;
    return next;
}

const InhibitStep kNothing = step(false);
const InhibitStep kRelease = step(true);
const InhibitStep kAskFilm = step(false, kFilm);
const InhibitStep kAskMusic = step(false, kMusic);

TEST(PlaybackInhibit, WhatPlayingKeepsTheDesktopFromDoing) {
    struct Case {
        PlaybackState state;
        unsigned flags;
        std::string_view reason;
    };
    // inhibit_reason sees only the flags, so the idle bit is what tells video from audio, and
    // video with sound reads the same as video alone.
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
        EXPECT_EQ(inhibit_reason(c.flags), c.reason);
    }
}

TEST(PlaybackInhibit, EachAnswerMovesOneStepTowardWhatPlaybackWants) {
    struct Case {
        std::string name;
        std::vector<Move> moves;
    };
    // Each sequence starts with nothing held. In the third, music asks for kMusic, the film that
    // follows gets no step because that request is still out, the first grant then releases the
    // music hold and asks for kFilm, and the second grant finds nothing left to change.
    const Case cases[] = {
        {"a film is asked for once and let go of when it stops",
         {{Event::VideoOn, kAskFilm},
          {Event::AudioOn, kNothing},  // the same flags: nothing new to ask
          {Event::Granted, kNothing},
          {Event::AudioOff, kNothing},
          {Event::VideoOff, kRelease}}},
        {"music asks only to keep the machine awake",
         {{Event::AudioOn, kAskMusic}, {Event::Granted, kNothing}, {Event::AudioOff, kRelease}}},
        {"a change while a request is out waits for its answer",
         {{Event::AudioOn, kAskMusic},
          {Event::VideoOn, kNothing},
          {Event::Granted, step(true, kFilm)},
          {Event::Granted, kNothing}}},
        {"what stopped before the answer came is let go of when it comes",
         {{Event::VideoOn, kAskFilm}, {Event::VideoOff, kNothing}, {Event::Granted, kRelease}}},
        {"without the portal a film falls back to the screen saver",
         {{Event::VideoOn, kAskFilm},
          {Event::Refused, step(false, std::nullopt, kFilm)},
          {Event::SaverAnswered, kNothing},
          {Event::VideoOff, kRelease}}},
        {"music without the portal is not asked for again while it plays",
         {{Event::AudioOn, kAskMusic}, {Event::Refused, kNothing}, {Event::AudioOn, kNothing}}},
        {"the view going lets go at once when nothing is out",
         {{Event::VideoOn, kAskFilm}, {Event::Granted, kNothing}, {Event::ReleaseAll, kRelease}}},
        {"the view going while a request is out asks nothing more",
         {{Event::VideoOn, kAskFilm}, {Event::ReleaseAll, kNothing}, {Event::Granted, kRelease}}},
    };
    for (const Case& c : cases) {
        // A new object for each sequence, since every step depends on the moves before it.
        PlaybackInhibit inhibit;
        for (std::size_t i = 0; i < c.moves.size(); ++i) {
            const InhibitStep step = apply(inhibit, c.moves[i].event);
            EXPECT_EQ(step.release, c.moves[i].expected.release) << c.name << ", move " << i;
            EXPECT_EQ(step.ask_portal, c.moves[i].expected.ask_portal) << c.name << ", move " << i;
            EXPECT_EQ(step.ask_screen_saver, c.moves[i].expected.ask_screen_saver)
                << c.name << ", move " << i;
        }
    }
}

TEST(PlaybackInhibit, ARequestThatCouldNotBeSentIsTriedAtTheNextChange) {
    PlaybackInhibit inhibit;
    EXPECT_EQ(inhibit.set_video(true), kAskFilm);
    // Without this call the request would count as out, and set_audio would return kNothing, as it
    // does in the first sequence above. Film flags are asked for again because the video is still
    // on.
    inhibit.not_asked();
    EXPECT_EQ(inhibit.set_audio(true), kAskFilm);
}

}  // namespace
}  // namespace quillora
