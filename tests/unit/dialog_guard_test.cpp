#include "app/dialog_guard.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using Decision = DialogGuard::Decision;
constexpr std::int64_t kSecond = std::int64_t{1000} * 1000;

TEST(DialogGuard, DialogsInARowOfferToStopThemUntilTheNextPage) {
    DialogGuard guard;
    std::int64_t now = 10 * kSecond;
    // A dialog the user takes a minute over, then two that follow it at once.
    EXPECT_EQ(guard.opening(now), Decision::Show);
    guard.closed(now += 60 * kSecond);
    EXPECT_EQ(guard.opening(now += kSecond / 10), Decision::Show);
    guard.closed(now += kSecond);
    EXPECT_EQ(guard.opening(now += kDialogGapMicroseconds), Decision::ShowWithOffer);
    guard.closed(now += kSecond);
    // Declined: the offer stays on every dialog of the row.
    EXPECT_EQ(guard.opening(now += 1), Decision::ShowWithOffer);
    guard.stop();
    guard.closed(now += 1);
    EXPECT_EQ(guard.opening(now += 1), Decision::Answer);
    EXPECT_EQ(guard.opening(now += 100 * kSecond), Decision::Answer);
    guard.page_loaded();
    EXPECT_EQ(guard.opening(now += 1), Decision::Show);
}

TEST(DialogGuard, APauseLongerThanTheGapStartsTheCountAgain) {
    DialogGuard guard;
    std::int64_t now = 0;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(guard.opening(now), Decision::Show) << i;
        guard.closed(now += kSecond);
        now += kDialogGapMicroseconds + 1;
    }
}

}  // namespace
}  // namespace quillora
