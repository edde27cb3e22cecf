/*
 * Turns the two exact report strings into a bool; "video:1" with a trailing space gives nullopt.
 */
#include "app/media/playback_watch.h"

namespace quillora {

std::optional<bool> parse_video_report(std::string_view message) {
    if (message == "video:1") {
        return true;
    }
    if (message == "video:0") {
        return false;
    }
    return std::nullopt;
}

}  // namespace quillora
