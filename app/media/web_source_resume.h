#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quillora {

// What a media download knows when its response ends: the file's size as the
// server gave it, how far it was read, and where the reader asked it to stop
// (none for the rest of the file).
struct DownloadEnd {
    std::optional<std::uint64_t> size;
    std::uint64_t position = 0;
    std::optional<std::uint64_t> stop;
    bool seekable = false;
};

// A response that ended before what was asked of it, on a server that answers
// byte ranges: a connection that dropped, not the end of the film. The rest is
// asked for from where the data stopped.
bool ended_short(const DownloadEnd& end);

// How long to wait before asking for the rest again, after `attempts` tries that
// failed since the download was cut `since_cut` ago; none once a minute has gone
// by, when the failure stands, as a browser's would.
std::optional<std::chrono::milliseconds> resume_delay(unsigned attempts,
                                                      std::chrono::milliseconds since_cut);

}  // namespace quillora
