#pragma once

#include <functional>
#include <utility>

namespace quillora {

// A callback that runs at most once: calling consumes it, and a moved-from or
// already-used responder does nothing.
template <class... Args>
class OneShot {
  public:
    OneShot() = default;
    explicit OneShot(std::function<void(Args...)> fn) : fn_(std::move(fn)) {}
    OneShot(OneShot&& other) noexcept : fn_(std::exchange(other.fn_, nullptr)) {}
    OneShot& operator=(OneShot&& other) noexcept {
        fn_ = std::exchange(other.fn_, nullptr);
        return *this;
    }
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    explicit operator bool() const { return static_cast<bool>(fn_); }

    void operator()(Args... args) {
        auto fn = std::exchange(fn_, nullptr);
        if (fn) {
            fn(std::forward<Args>(args)...);
        }
    }

  private:
    std::function<void(Args...)> fn_;
};

}  // namespace quillora
