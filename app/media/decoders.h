#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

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
