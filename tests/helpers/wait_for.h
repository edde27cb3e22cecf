#pragma once

#include <chrono>
#include <thread>

namespace quillora::testing {

// Polls `condition` until it holds or `limit` has passed; true if it held.
template <class Condition>
bool wait_for(Condition condition, std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace quillora::testing
