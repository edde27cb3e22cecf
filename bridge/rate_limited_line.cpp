/*
 * Token bucket for a repeatable log line: each written line spends one token, and time refills the
 * bucket.
 */
#include "bridge/rate_limited_line.h"

#include <algorithm>

namespace quillora {

RateLimitedLine::RateLimitedLine(std::string text, double per_second, double burst)
    : text_(std::move(text)), per_second_(per_second), burst_(burst), tokens_(burst) {}

std::optional<std::string> RateLimitedLine::note(Clock::time_point now) {
    if (last_) {
        const std::chrono::duration<double> elapsed = now - *last_;
        // With the defaults, half a second earns back one token; the cap stops a long quiet spell
        // from saving up more than one burst.
        tokens_ = std::min(burst_, tokens_ + std::max(0.0, elapsed.count()) * per_second_);
    }
    // Moved even when the line is held back, so no interval is credited twice.
    last_ = now;
    if (tokens_ < 1) {
        ++held_back_;
        return std::nullopt;
    }
    tokens_ -= 1;
    std::string line = text_;
    if (held_back_ > 0) {
        line += " (" + std::to_string(held_back_) + " more like it left out)";
        held_back_ = 0;
    }
    return line;
}

}  // namespace quillora
