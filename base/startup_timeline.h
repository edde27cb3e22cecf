#pragma once

#include <string_view>

// The milestones of one start, for the start-up benchmark: with QUILLORA_TIMELINE
// set in the environment, each milestone the first time it is reached writes
// "timeline <milestone> <ns>" to standard error, <ns> being the wall clock in
// nanoseconds since the epoch (the clock the benchmark starts its own timer on).
// Without it, marking costs one flag test.
namespace quillora {

// True when QUILLORA_TIMELINE is set, so that callers can skip watching for
// milestones altogether otherwise.
bool milestones_enabled();

// Marks `milestone` as reached now; later marks of the same milestone are
// ignored. Any thread.
void mark_milestone(std::string_view milestone);

}  // namespace quillora
