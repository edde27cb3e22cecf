#pragma once

#include <chrono>
#include <optional>

namespace quillora {

// One look at a looping film's player while the end of its data is held back:
// where it plays now, where the looped stretch ends, whether it plays, and how
// long its position has stood while it played.
struct LoopReading {
    std::optional<std::chrono::nanoseconds> position;  // unknown: cannot be asked
    std::optional<std::chrono::nanoseconds> end;       // unknown: the stream does not say
    bool playing = false;
    std::chrono::nanoseconds unmoved_for{0};
};

// Whether a looping film has really played to the end of its stretch. GStreamer's
// demuxer says so ("segment done") when it has handed on its last data, and a
// stream read whole at network speed hands it on seconds before that data is
// shown; the engine loops at once and so never plays past the first second again.
// The end counts as reached within a frame or so of it, or once the position
// stands still while playing (the data ran out before the stated end), or when no
// position can be asked at all, so that the loop is at most late, never lost.
bool loop_end_reached(const LoopReading& reading);

}  // namespace quillora
