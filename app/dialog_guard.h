#pragma once

#include <cstdint>

namespace quillora {

// A page that opens dialog after dialog (alert() in a loop) leaves the user no
// way to anything else. Once dialogs come in a row, each one offers to stop the
// page's dialogs until it loads again.
class DialogGuard {
  public:
    enum class Decision {
        Show,           // an ordinary dialog
        ShowWithOffer,  // a dialog that offers to stop the page's dialogs
        Answer,         // answered at once, as Cancel would: the user stopped them
    };

    // A dialog is to open at `now_us` (a monotonic clock).
    Decision opening(std::int64_t now_us);
    // The user answered the dialog on show at `now_us`.
    void closed(std::int64_t now_us);
    // The user accepted the offer.
    void stop() { stopped_ = true; }
    // The view shows a new page.
    void page_loaded();

  private:
    bool stopped_ = false;
    int in_a_row_ = 0;
    std::int64_t last_closed_us_ = -1;
};

// Dialogs in a row: this many, each opened within kDialogGapMicroseconds of the
// one before it closing, make the offer.
inline constexpr int kDialogsBeforeOffer = 3;
inline constexpr std::int64_t kDialogGapMicroseconds = std::int64_t{3} * 1000 * 1000;

}  // namespace quillora
