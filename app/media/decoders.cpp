#include "app/media/decoders.h"

#include <cstddef>

namespace quillora {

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
