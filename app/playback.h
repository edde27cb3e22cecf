#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The script-message handler the playback watcher reports to.
inline constexpr std::string_view kPlaybackHandler = "playback";

// The page's video report ("video:1" or "video:0", from the playback watcher
// script); anything else is not a report.
std::optional<bool> parse_video_report(std::string_view message);
// Longer than any report; a longer message is not read at all.
inline constexpr std::size_t kMaxVideoReportBytes = 16;

// One kind of decoder the media servers' usual formats need.
struct DecoderNeed {
    std::string_view what;  // "H.264 video"
    std::string_view caps;  // what the decoder must accept, as GStreamer caps text
};

// The decoders without which the most common files (H.264 video with AAC sound)
// do not play.
std::span<const DecoderNeed> essential_decoders();

// The one line to write when decoders are missing (empty when none is): which
// formats will not play and which packages bring their decoders.
std::string missing_decoders_message(const std::vector<std::string_view>& missing);

}  // namespace quillora
