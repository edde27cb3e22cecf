#include "app/playback.h"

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

std::optional<bool> parse_video_report(std::string_view message) {
    if (message == "video:1") {
        return true;
    }
    if (message == "video:0") {
        return false;
    }
    return std::nullopt;
}

std::span<const DecoderNeed> essential_decoders() {
    // Constant data with nothing to destroy: the check reads it from a thread of
    // its own, which may still run while the program exits.
    static constexpr DecoderNeed kNeeds[] = {
        {"H.264 video", "video/x-h264"},
        // MP3 is audio/mpeg too, with mpegversion 1.
        {"AAC audio", "audio/mpeg, mpegversion=(int)4"},
    };
    return kNeeds;
}

std::string missing_decoders_message(const std::vector<std::string_view>& missing) {
    if (missing.empty()) {
        return "";
    }
    std::string formats;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) {
            formats += i + 1 == missing.size() ? " and " : ", ";
        }
        formats += missing[i];
    }
    // Debian's and Ubuntu's names; other systems name the same GStreamer plugin
    // sets after their upstream names, which these contain.
    return "quillora: no decoder for " + formats +
           " is installed, so most films and music from a media server will not play. "
           "Install the GStreamer plugins that decode them: gstreamer1.0-libav, "
           "gstreamer1.0-plugins-good and gstreamer1.0-plugins-bad (on other systems "
           "gst-libav and the good and bad plugin sets).";
}

}  // namespace quillora
