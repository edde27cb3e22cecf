#include "app/media/loop_end_hold.h"

namespace quillora {

namespace {
using std::chrono::milliseconds;

// A frame of a 10 fps film: the last frame's start is as far as a position goes.
constexpr milliseconds kNearEnd{100};
// Longer than any pause between frames of a film that plays.
constexpr milliseconds kStandingStill{500};
}  // namespace

bool loop_end_reached(const LoopReading& reading) {
    if (!reading.position) {
        return true;
    }
    if (reading.end && *reading.position + kNearEnd >= *reading.end) {
        return true;
    }
    return reading.playing && reading.unmoved_for >= kStandingStill;
}

}  // namespace quillora
