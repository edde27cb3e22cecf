#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace quillora {

// How many requests with a wrong invoke key one page may have waiting for an
// answer that never comes. A page that sends more gets its oldest ended.
inline constexpr std::size_t kMaxParkedRequests = 64;

// The requests of one page that are held unanswered, oldest first.
template <typename Request>
class ParkedRequests {
  public:
    explicit ParkedRequests(std::size_t capacity = kMaxParkedRequests) : capacity_(capacity) {}

    // Keeps `request`; gives back the oldest one when it had to go to make room.
    std::optional<Request> park(Request request) {
        std::optional<Request> evicted;
        if (capacity_ == 0) {
            return request;
        }
        if (waiting_.size() == capacity_) {
            evicted.emplace(std::move(waiting_.front()));
            waiting_.pop_front();
        }
        waiting_.push_back(std::move(request));
        return evicted;
    }

    // Lets every waiting request go, oldest first.
    void clear() { waiting_.clear(); }

    std::size_t size() const { return waiting_.size(); }

  private:
    std::size_t capacity_;
    std::deque<Request> waiting_;
};

}  // namespace quillora
