#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace quillora {

// A log line that a page can trigger at will. It is let through in a short burst,
// then at most `per_second` times a second; the lines held back are counted, and
// the next line let through says how many there were.
class RateLimitedLine {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimitedLine(std::string text, double per_second = 2, double burst = 5);

    // The line to write for an occurrence at `now`, or nothing when it is held back.
    std::optional<std::string> note(Clock::time_point now);

  private:
    std::string text_;
    double per_second_;
    double burst_;
    double tokens_;
    std::optional<Clock::time_point> last_;
    std::size_t held_back_ = 0;
};

}  // namespace quillora
