#include "app/media/sound_clock.h"

#include <algorithm>

namespace quillora {

namespace {

// A report this close to the system clock's account agrees with it.
constexpr std::chrono::nanoseconds kAgreement = std::chrono::milliseconds{50};

}  // namespace

std::chrono::nanoseconds StartedOutput::time(const OutputReading& reading) {
    if (reading.stopped) {
        *this = StartedOutput();
        return last_;
    }
    if (!started_) {
        if (!reading.playing) {
            return last_;
        }
        started_ = true;
        started_at_ = reading.now;
    }
    if (!caught_up_) {
        // Paused before the report caught up: nothing more is played meanwhile.
        if (!reading.playing) {
            paused_ = true;
            return last_;
        }
        if (paused_) {
            paused_ = false;
            started_at_ = reading.now - last_;
        }
        const auto played = reading.now - started_at_;
        if (reading.reported > played + kAgreement) {
            last_ = std::min(played, reading.reported);
            return last_;
        }
        caught_up_ = true;
    }
    last_ = reading.reported;
    return last_;
}

}  // namespace quillora
