#include "app/load_watch.h"

#include <gtest/gtest.h>

#include <string>

#include "app/tls_flags.h"

namespace quillora {
namespace {

constexpr std::string_view kConnectPage = "quillora://localhost/connect.html";
constexpr std::string_view kServer = "https://nas.lan:8920/";
constexpr std::string_view kFingerprint = "AB:CD";

// The user pressed Connect: the connect page navigates to the server, and the
// load starts while the view still shows the connect page.
LoadWatch connecting() {
    LoadWatch watch;
    const LoadAction allowed = watch.navigation_allowed(kServer, kConnectPage);
    EXPECT_EQ(allowed.step, LoadStep::ShowSign);
    EXPECT_TRUE(allowed.start_time_limit);
    const LoadAction started = watch.started(kConnectPage);
    EXPECT_EQ(started.step, LoadStep::ShowSign);
    EXPECT_TRUE(started.start_time_limit);
    return watch;
}

FailurePageRequest request(FailurePageAction action, std::string token,
                           std::string fingerprint = "") {
    return {action, std::move(token), std::move(fingerprint)};
}

TEST(LoadWatch, TheSignShowsFromConnectUntilTheServerAnswers) {
    LoadWatch watch = connecting();
    EXPECT_EQ(watch.address_changed(kServer, true).step, LoadStep::ShowSign);
    EXPECT_EQ(watch.committed().step, LoadStep::HideSign);
    // Navigations within the server's pages, and loads of the program's own, show
    // no sign until the engine reports them started.
    EXPECT_EQ(watch.navigation_allowed("https://nas.lan:8920/web/", kServer).step,
              LoadStep::Nothing);
    EXPECT_EQ(watch.navigation_allowed(kConnectPage, kServer).step, LoadStep::Nothing);
    EXPECT_EQ(watch.started(kConnectPage).step, LoadStep::HideSign);
    EXPECT_EQ(watch.address_changed(kConnectPage, true).step, LoadStep::Nothing);
    EXPECT_EQ(watch.address_changed(kServer, false).step, LoadStep::Nothing);
    // A load the engine reports with no address at all is no server's.
    EXPECT_EQ(LoadWatch().started("").step, LoadStep::HideSign);
}

TEST(LoadWatch, EachWayALoadEndsGetsItsFailurePage) {
    struct Case {
        LoadError error;
        LoadFailureKind kind;
    };
    const Case cases[] = {
        {LoadError::ConnectionRefused, LoadFailureKind::Refused},
        {LoadError::HostNotFound, LoadFailureKind::HostNotFound},
        {LoadError::TimedOut, LoadFailureKind::TimedOut},
        {LoadError::ConnectionLost, LoadFailureKind::ConnectionLost},
        {LoadError::Tls, LoadFailureKind::ConnectionLost},
        {LoadError::OldTls, LoadFailureKind::OldTls},
        {LoadError::ClientCertificateRefused, LoadFailureKind::ClientCertificateRefused},
        {LoadError::Refused, LoadFailureKind::NotAllowed},
        // Cancelled with nothing newer behind it: the engine stopped a redirect
        // to an address it will not open.
        {LoadError::EngineCancelled, LoadFailureKind::NotAllowed},
        {LoadError::Other, LoadFailureKind::Other},
    };
    for (const Case& c : cases) {
        LoadWatch watch = connecting();
        const LoadAction action = watch.failed(kServer, c.error, "engine words");
        ASSERT_EQ(action.step, LoadStep::ShowFailure) << static_cast<int>(c.error);
        EXPECT_EQ(action.failure.kind, c.kind) << static_cast<int>(c.error);
        EXPECT_EQ(action.failure.address, kServer);
        EXPECT_EQ(action.failure.host, "nas.lan");
        EXPECT_EQ(action.failure.engine_message, "engine words");
    }
}

TEST(LoadWatch, LoadsThatEndOnPurposeLeaveThePageAsItIs) {
    // A newer navigation replaced the load.
    LoadWatch replaced = connecting();
    replaced.navigation_allowed("https://other.lan/", kConnectPage);
    EXPECT_EQ(replaced.failed(kServer, LoadError::EngineCancelled, "").step, LoadStep::HideSign);
    // A response dropped on purpose (an attachment).
    LoadWatch dropped = connecting();
    EXPECT_EQ(dropped.failed(kServer, LoadError::PolicyChanged, "").step, LoadStep::HideSign);
}

TEST(LoadWatch, AServerThatNeverAnswersGetsOneFailurePageAtTheTimeLimit) {
    LoadWatch watch = connecting();
    const LoadAction timed_out = watch.timed_out();
    ASSERT_EQ(timed_out.step, LoadStep::ShowFailure);
    EXPECT_EQ(timed_out.failure.kind, LoadFailureKind::TimedOut);
    EXPECT_EQ(timed_out.failure.address, kServer);
    // Showing the failure page cancels the hanging load; that is no new failure.
    EXPECT_EQ(watch.failed(kServer, LoadError::EngineCancelled, "").step, LoadStep::HideSign);
    // A load that never even starts runs out of time all the same.
    LoadWatch never_started;
    never_started.navigation_allowed(kServer, kConnectPage);
    EXPECT_EQ(never_started.timed_out().failure.address, kServer);
}

TEST(LoadWatch, ALoadTheNetworkCancelsUnaskedIsTriedOnceMore) {
    LoadWatch watch = connecting();
    const LoadAction again = watch.failed(kServer, LoadError::NetworkCancelled, "cancelled");
    EXPECT_EQ(again.step, LoadStep::LoadAgain);
    EXPECT_EQ(again.address, kServer);
    const LoadAction second = watch.failed(kServer, LoadError::NetworkCancelled, "cancelled");
    ASSERT_EQ(second.step, LoadStep::ShowFailure);
    EXPECT_EQ(second.failure.kind, LoadFailureKind::Other);
    // Once a load answers, the next such cancel is tried again.
    watch.started(kServer);
    watch.committed();
    EXPECT_EQ(watch.failed(kServer, LoadError::NetworkCancelled, "").step, LoadStep::LoadAgain);
}

TEST(LoadWatch, ACertificateIsOfferedTrustedOnceAndLetThrough) {
    LoadWatch watch = connecting();
    const LoadAction refused = watch.certificate_refused(kServer, "nas.lan", kFingerprint,
                                                         tls_flag::kUnknownCa, false, false);
    ASSERT_EQ(refused.step, LoadStep::ShowFailure);
    EXPECT_EQ(refused.failure.kind, LoadFailureKind::Certificate);
    EXPECT_TRUE(refused.failure.can_trust);
    EXPECT_FALSE(refused.failure.certificate_problems.empty());
    EXPECT_TRUE(watch.offering());
    watch.set_token("secret");

    const struct {
        const char* name;
        FailurePageRequest request;
        std::string_view view_address;
    } ignored[] = {
        {"another token", request(FailurePageAction::Trust, "guess", "AB:CD"), kServer},
        {"another certificate", request(FailurePageAction::Trust, "secret", "EF:01"), kServer},
        {"another page", request(FailurePageAction::Trust, "secret", "AB:CD"), "https://x.lan/"},
    };
    for (const auto& c : ignored) {
        EXPECT_EQ(watch.page_request(c.request, c.view_address).step, LoadStep::Nothing) << c.name;
    }
    const LoadAction trusted =
        watch.page_request(request(FailurePageAction::Trust, "secret", "AB:CD"), kServer);
    ASSERT_EQ(trusted.step, LoadStep::LetThrough);
    EXPECT_TRUE(trusted.remember_trust);
    EXPECT_EQ(trusted.host, "nas.lan");
    EXPECT_EQ(trusted.fingerprint, kFingerprint);
    EXPECT_EQ(trusted.address, kServer);
    EXPECT_FALSE(watch.offering());
    // The offer is used up.
    EXPECT_EQ(
        watch.page_request(request(FailurePageAction::Trust, "secret", "AB:CD"), kServer).step,
        LoadStep::Nothing);
    // The engine refuses it once more although it was let through: the failure
    // page shows instead of a loop.
    EXPECT_EQ(watch
                  .certificate_refused(kServer, "nas.lan", kFingerprint, tls_flag::kUnknownCa, true,
                                       false)
                  .step,
              LoadStep::ShowFailure);
}

TEST(LoadWatch, ACertificateTrustedBeforeIsLetThroughWithoutAsking) {
    LoadWatch watch = connecting();
    const LoadAction action = watch.certificate_refused(kServer, "nas.lan", kFingerprint,
                                                        tls_flag::kUnknownCa, true, false);
    ASSERT_EQ(action.step, LoadStep::LetThrough);
    EXPECT_FALSE(action.remember_trust);
    // A revoked certificate is never offered.
    LoadWatch revoked = connecting();
    const LoadAction shown = revoked.certificate_refused(kServer, "nas.lan", kFingerprint,
                                                         tls_flag::kRevoked, false, false);
    EXPECT_FALSE(shown.failure.can_trust);
    EXPECT_FALSE(revoked.offering());
}

TEST(LoadWatch, AStrictHostGetsNoWayPastItsCertificate) {
    for (const bool trusted_before : {false, true}) {
        LoadWatch watch = connecting();
        const LoadAction shown = watch.certificate_refused(
            kServer, "nas.lan", kFingerprint, tls_flag::kUnknownCa, trusted_before, true);
        ASSERT_EQ(shown.step, LoadStep::ShowFailure) << trusted_before;
        EXPECT_FALSE(shown.failure.can_trust);
        EXPECT_TRUE(shown.failure.strict_host);
        EXPECT_FALSE(watch.offering());
    }
}

TEST(LoadWatch, TryAgainCountsOnlyOnThePageItWasShownWith) {
    LoadWatch watch = connecting();
    watch.failed(kServer, LoadError::ConnectionRefused, "");
    watch.set_token("secret");
    EXPECT_EQ(watch.page_request(request(FailurePageAction::TryAgain, "guess"), kServer).step,
              LoadStep::Nothing);
    const LoadAction again =
        watch.page_request(request(FailurePageAction::TryAgain, "secret"), kServer);
    EXPECT_EQ(again.step, LoadStep::LoadAgain);
    EXPECT_EQ(again.address, kServer);
    // Another address loaded since: the old page's secret is worth nothing.
    watch.started("https://other.lan/");
    EXPECT_EQ(watch.page_request(request(FailurePageAction::TryAgain, "secret"), kServer).step,
              LoadStep::Nothing);
}

TEST(LoadWatch, TheReloadKeysReloadTheServerRetryAFailureAndLeaveTheConnectPage) {
    LoadWatch watch = connecting();
    EXPECT_EQ(watch.reload_pressed(kConnectPage).step, LoadStep::Nothing);
    EXPECT_EQ(watch.reload_pressed("").step, LoadStep::Nothing);
    watch.committed();
    watch.finished();
    EXPECT_EQ(watch.reload_pressed(kServer).step, LoadStep::Reload);
    // The server stops answering: the failure page's reload is its Try again.
    watch.started(kServer);
    watch.failed(kServer, LoadError::ConnectionRefused, "");
    const LoadAction again = watch.reload_pressed(kServer);
    EXPECT_EQ(again.step, LoadStep::LoadAgain);
    EXPECT_EQ(again.address, kServer);
    // Back on the connect page from there: nothing.
    EXPECT_EQ(watch.reload_pressed(kConnectPage).step, LoadStep::Nothing);
}

TEST(LoadWatch, ASignInThePageAsksForWaitsOnTheUserAndItsCancelGetsTheFailurePage) {
    LoadWatch watch = connecting();
    EXPECT_TRUE(watch.awaiting_page());
    EXPECT_EQ(watch.sign_in_asked().step, LoadStep::HideSign);
    const LoadAction declined = watch.sign_in_declined();
    EXPECT_EQ(declined.step, LoadStep::ShowFailure);
    EXPECT_EQ(declined.failure.kind, LoadFailureKind::SignInDeclined);
    EXPECT_EQ(declined.failure.address, kServer);
    EXPECT_EQ(declined.failure.host, "nas.lan");
    // The engine then reports the load it was asked to drop: the page stays.
    EXPECT_EQ(watch.failed(kServer, LoadError::EngineCancelled, "").step, LoadStep::HideSign);
    // Reloading asks again.
    const LoadAction again = watch.reload_pressed(kServer);
    EXPECT_EQ(again.step, LoadStep::LoadAgain);
    EXPECT_EQ(again.address, kServer);

    // Once the page has arrived, a sign-in is for one of its parts.
    watch.started(kServer);
    EXPECT_TRUE(watch.awaiting_page());
    watch.committed();
    EXPECT_FALSE(watch.awaiting_page());
    watch.started(kServer);
    watch.failed(kServer, LoadError::ConnectionRefused, "");
    EXPECT_FALSE(watch.awaiting_page());
}

TEST(LoadWatch, APageProcessThatKeepsEndingGetsTheFailurePage) {
    constexpr std::int64_t kSecond = 1000 * 1000;
    LoadWatch watch;
    EXPECT_EQ(watch.process_ended(kServer, 0).step, LoadStep::Reload);
    EXPECT_EQ(watch.process_ended(kServer, 10 * kSecond).step, LoadStep::Reload);
    const LoadAction third = watch.process_ended(kServer, 20 * kSecond);
    ASSERT_EQ(third.step, LoadStep::ShowFailure);
    EXPECT_EQ(third.failure.kind, LoadFailureKind::Crashed);
    // The count starts again after the failure page: two more endings reload, the
    // third gives up again.
    EXPECT_EQ(watch.process_ended(kServer, 21 * kSecond).step, LoadStep::Reload);
    EXPECT_EQ(watch.process_ended(kServer, 22 * kSecond).step, LoadStep::Reload);
    EXPECT_EQ(watch.process_ended(kServer, 23 * kSecond).step, LoadStep::ShowFailure);
    // Endings more than a minute apart never add up.
    LoadWatch slow;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(slow.process_ended(kServer, i * 31 * kSecond).step, LoadStep::Reload) << i;
    }
    // The program's own page is always loaded again.
    LoadWatch local;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(local.process_ended(kConnectPage, i * kSecond).step, LoadStep::Reload) << i;
    }
}

TEST(LoadWatch, ConnectToAnAddressTheEngineDropsShowsWhy) {
    LoadWatch watch;
    const LoadAction blocked = watch.connect_pressed("https://nas.lan:25/");
    ASSERT_EQ(blocked.step, LoadStep::ShowFailure);
    EXPECT_EQ(blocked.failure.kind, LoadFailureKind::NotAllowed);
    EXPECT_EQ(watch.connect_pressed(kServer).step, LoadStep::Nothing);
}

}  // namespace
}  // namespace quillora
