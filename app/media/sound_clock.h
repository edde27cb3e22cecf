#pragma once

#include <chrono>

namespace quillora {

// One reading of a sound output's clock: the time its sound server reports for
// it, the system's monotonic time, and whether the output plays now or has been
// stopped (closed, to be opened anew).
struct OutputReading {
    std::chrono::nanoseconds reported{0};
    std::chrono::nanoseconds now{0};
    bool playing = false;
    bool stopped = false;
};

// The time an output has really played, from what its sound server reports.
// libpulse reports for a stream that waited, corked, before its first sound all
// the time it waited, and then about that time until as much has been played. So
// an output that has never played has played nothing; from its first start, it
// has played as long as the system's clock has run while it played, until the
// report agrees with that, after which the report holds.
class StartedOutput {
  public:
    std::chrono::nanoseconds time(const OutputReading& reading);

  private:
    bool started_ = false;
    bool caught_up_ = false;
    bool paused_ = false;
    std::chrono::nanoseconds started_at_{0};
    std::chrono::nanoseconds last_{0};
};

}  // namespace quillora
