#include "app/load_watch.h"

#include <ostream>
#include <utility>

#include "app/certificate_trust.h"
#include "base/local_origin.h"
#include "bridge/url_origin.h"

namespace quillora {

namespace {

std::string host_of(std::string_view address) {
    const auto origin = parse_url_origin(address);
    return origin ? origin->host : "";
}

LoadFailure failure_for(LoadFailureKind kind, std::string_view address) {
    LoadFailure failure;
    failure.kind = kind;
    failure.address = std::string(address);
    failure.host = host_of(address);
    return failure;
}

LoadAction step(LoadStep s) {
    LoadAction action;
    action.step = s;
    return action;
}

// What the failure page says for a load that ended with `error` (a newer load
// replacing it, or one dropped on purpose, never reaches it).
LoadFailureKind failure_kind(LoadError error) {
    switch (error) {
        // The engine refuses a blocked port or an address no page may be sent to
        // (a file), or cancels a redirect to one without a newer load behind it.
        case LoadError::Refused:
        case LoadError::EngineCancelled:
            return LoadFailureKind::NotAllowed;
        case LoadError::HostNotFound:
            return LoadFailureKind::HostNotFound;
        case LoadError::ConnectionRefused:
            return LoadFailureKind::Refused;
        case LoadError::TimedOut:
            return LoadFailureKind::TimedOut;
        case LoadError::Tls:
        case LoadError::ConnectionLost:
            return LoadFailureKind::ConnectionLost;
        case LoadError::OldTls:
            return LoadFailureKind::OldTls;
        case LoadError::ClientCertificateRefused:
            return LoadFailureKind::ClientCertificateRefused;
        case LoadError::PolicyChanged:
        case LoadError::NetworkCancelled:
        case LoadError::Other:
            break;
    }
    return LoadFailureKind::Other;
}

}  // namespace

void LoadWatch::clear_failure() {
    failed_address_.clear();
    token_.clear();
    offered_host_.clear();
    offered_fingerprint_.clear();
}

LoadAction LoadWatch::show_failure(LoadFailure failure) {
    clear_failure();
    failed_address_ = failure.address;
    if (failure.kind == LoadFailureKind::Certificate && failure.can_trust) {
        offered_host_ = failure.host;
        offered_fingerprint_ = failure.certificate_fingerprint;
    }
    LoadAction action = step(LoadStep::ShowFailure);
    action.failure = std::move(failure);
    return action;
}

LoadAction LoadWatch::let_through(std::string host, std::string fingerprint, std::string address,
                                  bool remember) {
    let_through_ = host + " " + fingerprint;
    LoadAction action = step(LoadStep::LetThrough);
    action.address = std::move(address);
    action.host = std::move(host);
    action.fingerprint = std::move(fingerprint);
    action.remember_trust = remember;
    return action;
}

LoadAction LoadWatch::navigation_allowed(std::string_view target, std::string_view view_address) {
    navigation_target_ = std::string(target);
    ++navigations_;
    if (is_local_address(view_address) && !target.empty() && !is_local_address(target)) {
        // The time limit starts too: a load the engine drops before it starts
        // would otherwise leave the sign on for good.
        loading_ = std::string(target);
        LoadAction action = step(LoadStep::ShowSign);
        action.start_time_limit = true;
        return action;
    }
    return {};
}

LoadAction LoadWatch::started(std::string_view view_address) {
    // A load the connect page starts is reported while the view still gives the
    // connect page's address; where it goes is the navigation's target (the
    // connect page has no frames whose navigations could be mistaken for it).
    const std::string address = is_local_address(view_address) && !navigation_target_.empty()
                                    ? navigation_target_
                                    : std::string(view_address);
    if (failed_address_ != address) {
        clear_failure();
    }
    if (address.empty() || is_local_address(address)) {
        return step(LoadStep::HideSign);
    }
    navigations_at_start_ = navigations_;
    loading_ = address;
    awaiting_page_ = true;
    LoadAction action = step(LoadStep::ShowSign);
    action.start_time_limit = true;
    return action;
}

LoadAction LoadWatch::address_changed(std::string_view view_address, bool loading) const {
    if (loading && !view_address.empty() && !is_local_address(view_address)) {
        return step(LoadStep::ShowSign);
    }
    return {};
}

LoadAction LoadWatch::committed() {
    retried_after_cancel_.clear();
    awaiting_page_ = false;
    return step(LoadStep::HideSign);
}

LoadAction LoadWatch::finished() {
    awaiting_page_ = false;
    return step(LoadStep::HideSign);
}

LoadAction LoadWatch::failed(std::string_view address, LoadError error, std::string_view message) {
    const bool superseded = navigations_ != navigations_at_start_;
    if ((error == LoadError::EngineCancelled &&
         (superseded || (!address.empty() && failed_address_ == address))) ||
        error == LoadError::PolicyChanged) {
        // A load a newer one replaced, one whose failure the program shows already
        // (it stopped the load at the time limit), or a response dropped on
        // purpose (an attachment): the current page stays as it is.
        return step(LoadStep::HideSign);
    }
    awaiting_page_ = false;
    // Now and then, on a busy machine, the engine ends a load whose certificate
    // it refuses with the network layer's own "cancelled" instead of reporting
    // the certificate. Nobody asked for that: the load is tried once more, which
    // reports the certificate; a second such ending gets the failure page.
    if (!address.empty() && error == LoadError::NetworkCancelled &&
        retried_after_cancel_ != address) {
        retried_after_cancel_ = std::string(address);
        LoadAction action = step(LoadStep::LoadAgain);
        action.address = std::string(address);
        return action;
    }
    LoadFailure failure = failure_for(failure_kind(error), address);
    failure.engine_message = std::string(message);
    return show_failure(std::move(failure));
}

LoadAction LoadWatch::certificate_refused(std::string_view address, std::string_view host,
                                          std::string_view fingerprint, unsigned tls_flags,
                                          bool trusted, bool strict_host) {
    const std::string pair = std::string(host) + " " + std::string(fingerprint);
    if (!address.empty() && !host.empty() && !fingerprint.empty() && trusted && !strict_host &&
        let_through_ != pair) {
        return let_through(std::string(host), std::string(fingerprint), std::string(address),
                           false);
    }
    LoadFailure failure = failure_for(LoadFailureKind::Certificate, address);
    failure.host = std::string(host);
    failure.certificate_problems = certificate_problems(tls_flags);
    failure.certificate_fingerprint = std::string(fingerprint);
    failure.can_trust =
        can_offer_trust(tls_flags) && !strict_host && !host.empty() && !fingerprint.empty();
    failure.strict_host = strict_host;
    return show_failure(std::move(failure));
}

LoadAction LoadWatch::timed_out() {
    // The failure page replaces the load that hangs; the engine then reports that
    // load cancelled, which the failed address marks as answered.
    return show_failure(failure_for(LoadFailureKind::TimedOut, loading_));
}

LoadAction LoadWatch::process_ended(std::string_view view_address, std::int64_t now_us) {
    crashes_.push_back(now_us);
    while (!crashes_.empty() && now_us - crashes_.front() > kCrashWindowMicroseconds) {
        crashes_.pop_front();
    }
    if (crashes_.size() >= kCrashesBeforeGivingUp && !is_local_address(view_address)) {
        crashes_.clear();
        return show_failure(failure_for(LoadFailureKind::Crashed, view_address));
    }
    return step(LoadStep::Reload);
}

LoadAction LoadWatch::sign_in_asked() const {
    return step(LoadStep::HideSign);
}

LoadAction LoadWatch::sign_in_declined() {
    awaiting_page_ = false;
    return show_failure(failure_for(LoadFailureKind::SignInDeclined, loading_));
}

LoadAction LoadWatch::connect_pressed(std::string_view address) {
    if (!engine_refuses(address)) {
        return {};
    }
    return show_failure(failure_for(LoadFailureKind::NotAllowed, address));
}

LoadAction LoadWatch::reload_pressed(std::string_view view_address) const {
    if (!failed_address_.empty() && failed_address_ == view_address) {
        LoadAction action = step(LoadStep::LoadAgain);
        action.address = failed_address_;
        return action;
    }
    if (view_address.empty() || is_local_address(view_address)) {
        return {};
    }
    return step(LoadStep::Reload);
}

LoadAction LoadWatch::page_request(const FailurePageRequest& request,
                                   std::string_view view_address) {
    // It counts only while that very page shows; trust, only with the
    // certificate it offered.
    if (token_.empty() || request.token != token_ || failed_address_.empty() ||
        failed_address_ != view_address) {
        return {};
    }
    if (request.action == FailurePageAction::TryAgain) {
        LoadAction action = step(LoadStep::LoadAgain);
        action.address = failed_address_;
        return action;
    }
    if (offered_fingerprint_.empty() || request.fingerprint != offered_fingerprint_) {
        return {};
    }
    std::string host = std::move(offered_host_);
    std::string fingerprint = std::move(offered_fingerprint_);
    offered_host_.clear();
    offered_fingerprint_.clear();
    return let_through(std::move(host), std::move(fingerprint), failed_address_, true);
}

std::ostream& operator<<(std::ostream& out, LoadError error) {
    switch (error) {
        case LoadError::EngineCancelled:
            return out << "EngineCancelled";
        case LoadError::PolicyChanged:
            return out << "PolicyChanged";
        case LoadError::NetworkCancelled:
            return out << "NetworkCancelled";
        case LoadError::Refused:
            return out << "Refused";
        case LoadError::HostNotFound:
            return out << "HostNotFound";
        case LoadError::ConnectionRefused:
            return out << "ConnectionRefused";
        case LoadError::TimedOut:
            return out << "TimedOut";
        case LoadError::ConnectionLost:
            return out << "ConnectionLost";
        case LoadError::Tls:
            return out << "Tls";
        case LoadError::OldTls:
            return out << "OldTls";
        case LoadError::ClientCertificateRefused:
            return out << "ClientCertificateRefused";
        case LoadError::Other:
            return out << "Other";
    }
    return out << "LoadError(" << static_cast<int>(error) << ")";
}

std::ostream& operator<<(std::ostream& out, LoadStep step) {
    switch (step) {
        case LoadStep::Nothing:
            return out << "Nothing";
        case LoadStep::ShowSign:
            return out << "ShowSign";
        case LoadStep::HideSign:
            return out << "HideSign";
        case LoadStep::ShowFailure:
            return out << "ShowFailure";
        case LoadStep::LoadAgain:
            return out << "LoadAgain";
        case LoadStep::Reload:
            return out << "Reload";
        case LoadStep::LetThrough:
            return out << "LetThrough";
    }
    return out << "LoadStep(" << static_cast<int>(step) << ")";
}

}  // namespace quillora
