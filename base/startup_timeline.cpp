/*
 * Prints a timestamped line the first time each milestone is marked, if the environment enables
 * it; a mutex guards the set of those already printed.
 */
#include "base/startup_timeline.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

#include "base/stderr_line.h"

namespace quillora {

namespace {

std::int64_t wall_clock_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

bool milestones_enabled() {
    // Read once, at the first call; later changes to the environment have no effect.
    static const bool enabled = std::getenv("QUILLORA_TIMELINE") != nullptr;
    return enabled;
}

void mark_milestone(std::string_view milestone) {
    if (!milestones_enabled()) {
        return;
    }
    // Taken before the lock, so that waiting for another thread does not inflate the time.
    const std::int64_t now = wall_clock_ns();
    static std::mutex lock;
    static std::set<std::string, std::less<>> reached;
    const std::lock_guard<std::mutex> guard(lock);
    if (reached.contains(milestone)) {
        return;
    }
    reached.emplace(milestone);
    write_stderr_line("timeline " + std::string(milestone) + " " + std::to_string(now));
}

}  // namespace quillora
