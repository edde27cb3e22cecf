#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillora {

// The script-message handler the playback watcher (scripts/playback_watch.js)
// reports to.
inline constexpr std::string_view kPlaybackHandler = "playback";

// The page's video report ("video:1" or "video:0", from the playback watcher
// script); anything else is not a report.
std::optional<bool> parse_video_report(std::string_view message);
// Longer than any report; a longer message is not read at all.
inline constexpr std::size_t kMaxVideoReportBytes = 16;

}  // namespace quillora
