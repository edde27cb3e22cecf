#include "app/media/playback_inhibit.h"

namespace quillora {

unsigned inhibit_flags_for(const PlaybackState& state) {
    if (state.video) {
        return kInhibitIdle | kInhibitSuspend;
    }
    if (state.audio) {
        return kInhibitSuspend;
    }
    return 0;
}

std::string_view inhibit_reason(unsigned flags) {
    if ((flags & kInhibitIdle) != 0) {
        return "Playing video";
    }
    if ((flags & kInhibitSuspend) != 0) {
        return "Playing audio";
    }
    return "";
}

InhibitStep PlaybackInhibit::set_video(bool playing) {
    return want({.video = playing, .audio = playing_.audio});
}

InhibitStep PlaybackInhibit::set_audio(bool playing) {
    return want({.video = playing_.video, .audio = playing});
}

InhibitStep PlaybackInhibit::release_all() {
    wanted_ = 0;
    if (busy_ || held_ == 0) {
        return {};  // an answer still to come is let go of when it comes
    }
    held_ = 0;
    return {.release = true, .ask_portal = std::nullopt, .ask_screen_saver = std::nullopt};
}

InhibitStep PlaybackInhibit::portal_granted() {
    return answered();
}

// Without the portal, the screen saver's own interface can still keep the screen
// on for a film; it has no way to keep the machine awake for music.
InhibitStep PlaybackInhibit::portal_refused() {
    if ((pending_ & kInhibitIdle) == 0) {
        return answered();  // nothing more can be asked; do not ask again
    }
    return {.release = false, .ask_portal = std::nullopt, .ask_screen_saver = pending_};
}

InhibitStep PlaybackInhibit::screen_saver_answered() {
    return answered();
}

void PlaybackInhibit::not_asked() {
    busy_ = false;
}

InhibitStep PlaybackInhibit::want(const PlaybackState& state) {
    playing_ = state;
    wanted_ = inhibit_flags_for(state);
    return step();
}

InhibitStep PlaybackInhibit::answered() {
    held_ = pending_;
    busy_ = false;
    return step();
}

// First lets go of what no longer fits, then asks for what is wanted.
InhibitStep PlaybackInhibit::step() {
    if (busy_ || wanted_ == held_) {
        return {};
    }
    InhibitStep next;
    if (held_ != 0) {
        next.release = true;
        held_ = 0;
    }
    if (wanted_ != 0) {
        busy_ = true;
        pending_ = wanted_;
        next.ask_portal = wanted_;
    }
    return next;
}

}  // namespace quillora
