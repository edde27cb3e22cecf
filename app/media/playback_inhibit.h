#pragma once

#include <optional>
#include <string_view>

namespace quillora {

// What the page is playing, as far as the desktop is concerned.
struct PlaybackState {
    bool video = false;  // a video in the page is playing
    bool audio = false;  // the page is playing sound
    bool operator==(const PlaybackState&) const = default;
};

// What playback keeps the desktop from doing, as the desktop's inhibit portal
// counts it (the flag values are the portal's).
enum InhibitFlag : unsigned {
    kInhibitSuspend = 4,  // the machine going to sleep on its own
    kInhibitIdle = 8,     // the session going idle: the screen blanking or locking
};

// A film keeps the screen on and the machine awake; music only keeps the machine
// awake, so the screen may still blank.
unsigned inhibit_flags_for(const PlaybackState& state);

// The reason the desktop shows for the inhibition.
std::string_view inhibit_reason(unsigned flags);

// What the desktop is to be asked next. `release` comes first: let go of what is
// held (the portal's request and the screen saver's cookie).
struct InhibitStep {
    bool release = false;
    std::optional<unsigned> ask_portal;        // ask the inhibit portal for these flags
    std::optional<unsigned> ask_screen_saver;  // ask the screen saver to stay off
    bool operator==(const InhibitStep&) const = default;
};

// One view's inhibition. The desktop answers asynchronously, so what is held can
// lag behind what playback wants; each answer moves it one step closer, and only
// one request is out at a time.
class PlaybackInhibit {
  public:
    InhibitStep set_video(bool playing);
    InhibitStep set_audio(bool playing);
    // The view goes: nothing is wanted any more.
    InhibitStep release_all();

    // The portal granted the request, or could not be asked or refused it.
    InhibitStep portal_granted();
    InhibitStep portal_refused();
    // The screen saver answered (a refusal counts: asking again would not help).
    InhibitStep screen_saver_answered();
    // A request could not be sent at all (no session bus); the next change of
    // playback tries again.
    void not_asked();

  private:
    InhibitStep want(const PlaybackState& state);
    InhibitStep step();
    InhibitStep answered();

    PlaybackState playing_;
    unsigned wanted_ = 0;
    unsigned held_ = 0;
    unsigned pending_ = 0;
    bool busy_ = false;
};

}  // namespace quillora
