#include "app/media/web_source_resume.h"

#include <algorithm>

namespace quillora {

bool ended_short(const DownloadEnd& end) {
    if (!end.size || !end.seekable || end.position == 0) {
        return false;
    }
    const std::uint64_t wanted = end.stop ? std::min(*end.size, *end.stop) : *end.size;
    return end.position < wanted;
}

std::optional<std::chrono::milliseconds> resume_delay(unsigned attempts,
                                                      std::chrono::milliseconds since_cut) {
    using std::chrono::milliseconds;
    constexpr milliseconds kGiveUpAfter{60'000};
    if (since_cut >= kGiveUpAfter) {
        return std::nullopt;
    }
    // At once after a drop, then backing off to a try every two seconds, so that
    // a server that is back is found within two seconds of its return.
    if (attempts == 0) {
        return milliseconds{0};
    }
    const milliseconds delay{250 << std::min(attempts - 1, 3U)};
    return std::min(delay, milliseconds{2'000});
}

}  // namespace quillora
