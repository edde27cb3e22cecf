#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// The shell's table of open windows, by label and by native identity. The program
// ends when it becomes empty.
class WindowRegistry {
  public:
    void add(std::string label, const void* native);

    // Removes the window; true when that left the registry empty.
    bool remove(const void* native);

    std::optional<std::string> label_of(const void* native) const;
    const void* find(std::string_view label) const;
    bool empty() const { return by_label_.empty(); }
    std::size_t size() const { return by_label_.size(); }

  private:
    std::map<std::string, const void*, std::less<>> by_label_;
};

// What closing a window does: a page that listens for the close request decides
// itself; otherwise the shell destroys the window.
enum class CloseAction { Destroy, LeaveToPage };

inline CloseAction on_close_requested(bool page_listens_for_close) {
    return page_listens_for_close ? CloseAction::LeaveToPage : CloseAction::Destroy;
}

}  // namespace quillora
