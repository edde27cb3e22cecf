/*
 * Counts dialogs that follow closely on one another and picks how each is shown.
 */
#include "app/dialog_guard.h"

namespace quillora {

DialogGuard::Decision DialogGuard::opening(std::int64_t now_us) {
    if (stopped_) {
        return Decision::Answer;
    }
    // The gap runs from the last close, not the last opening; -1 means none has closed since the
    // page loaded.
    const bool follows = last_closed_us_ >= 0 && now_us - last_closed_us_ <= kDialogGapMicroseconds;
    in_a_row_ = follows ? in_a_row_ + 1 : 1;
    return in_a_row_ >= kDialogsBeforeOffer ? Decision::ShowWithOffer : Decision::Show;
}

void DialogGuard::closed(std::int64_t now_us) {
    last_closed_us_ = now_us;
}

void DialogGuard::page_loaded() {
    stopped_ = false;
    in_a_row_ = 0;
    last_closed_us_ = -1;
}

}  // namespace quillora
