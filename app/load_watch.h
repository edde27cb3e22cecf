#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>

#include "app/failure_page.h"

namespace quillora {

// How the engine ended a main-frame load, in the terms the decisions need. The
// platform layer maps its error domains and codes onto these.
enum class LoadError {
    EngineCancelled,   // the engine's own "cancelled": a newer load, or a stop
    PolicyChanged,     // a response dropped on purpose (an attachment)
    NetworkCancelled,  // the network layer's "cancelled", which nobody asked for
    Refused,           // the engine will not open the address (a blocked port, a file)
    HostNotFound,
    ConnectionRefused,
    TimedOut,
    ConnectionLost,
    Tls,
    OldTls,                    // the server speaks only TLS versions before 1.2
    ClientCertificateRefused,  // the handshake failed after the user's certificate was given
    Other,
};

// The one thing the view is to do after an event.
enum class LoadStep {
    Nothing,
    ShowSign,     // show the progress bar soon, unless it shows already
    HideSign,     // the load answered: no progress bar, no time limit
    ShowFailure,  // the failure page for `failure`
    LoadAgain,    // load `address` again
    Reload,       // reload what the view shows
    LetThrough,   // accept the certificate offered for `address`'s host and load it again
};

// By name, for tests and logs.
std::ostream& operator<<(std::ostream& out, LoadError error);
std::ostream& operator<<(std::ostream& out, LoadStep step);

struct LoadAction {
    LoadStep step = LoadStep::Nothing;
    LoadFailure failure;            // ShowFailure
    std::string address;            // LoadAgain, LetThrough
    std::string host;               // LetThrough: whose certificate is accepted
    std::string fingerprint;        // LetThrough
    bool start_time_limit = false;  // ShowSign: the load has started, its time limit too
    bool remember_trust = false;    // LetThrough: the user trusted it just now
};

// Decides what the view does as its main-frame loads start, answer and fail: the
// progress bar and time limit, the failure page and its buttons, certificates
// the user trusts, and page processes that end. It keeps only what those
// decisions need; the platform layer reports events and carries out the action.
class LoadWatch {
  public:
    // The view allowed a navigation to `target` while showing `view_address`. A
    // load leaving the program's own page for a server shows the sign, and its
    // time limit starts, at once: a new page process is launched first, and the
    // load starts only then.
    LoadAction navigation_allowed(std::string_view target, std::string_view view_address);

    // A main-frame load started; `view_address` is what the view reports.
    LoadAction started(std::string_view view_address);
    // The view's address changed while it loads.
    LoadAction address_changed(std::string_view view_address, bool loading) const;
    // The server answered (committed) or the load finished.
    LoadAction committed();
    LoadAction finished();

    LoadAction failed(std::string_view address, LoadError error, std::string_view message);
    // The engine refuses the server's certificate, for `tls_flags` (GLib's
    // GTlsCertificateFlags bits). `trusted` says the user trusted this host's
    // certificate with this fingerprint before. `strict_host` says the host
    // asked (with Strict-Transport-Security, over a connection the system
    // trusted) never to be reached past a certificate error: then nothing lets
    // it through and nothing offers to.
    LoadAction certificate_refused(std::string_view address, std::string_view host,
                                   std::string_view fingerprint, unsigned tls_flags, bool trusted,
                                   bool strict_host);
    // The time limit of the current load ran out.
    LoadAction timed_out();
    // The page's process ended, not by the program's wish, at `now_us` (a
    // monotonic clock), while the view showed `view_address`.
    LoadAction process_ended(std::string_view view_address, std::int64_t now_us);

    // The server asks for a user name and password. The load waits on the user
    // now, not on the server, so its time limit ends.
    LoadAction sign_in_asked() const;
    // True while the page's own load (not one of its parts) waits for its
    // answer: a sign-in asked for then is for the page itself.
    bool awaiting_page() const { return awaiting_page_; }
    // The user cancelled the sign-in the page's own load asked for.
    LoadAction sign_in_declined();

    // The user pressed Connect on the connect page. An address the engine drops
    // without a word (a blocked port) gets the failure page.
    LoadAction connect_pressed(std::string_view address);

    // The user pressed the reload keys (F5, Ctrl+R) while the view showed
    // `view_address`: the server's page loads again; the failure page does what
    // its Try again does; the program's own page stays as it is.
    LoadAction reload_pressed(std::string_view view_address) const;

    // The failure page's own script reports a click. `token` is the page's
    // current secret (the platform makes one for each failure page shown).
    LoadAction page_request(const FailurePageRequest& request, std::string_view view_address);

    // The failure page on show was given this secret.
    void set_token(std::string token) { token_ = std::move(token); }

    // The certificate the failure page offers to trust, if any.
    bool offering() const { return !offered_fingerprint_.empty(); }

  private:
    LoadAction show_failure(LoadFailure failure);
    LoadAction let_through(std::string host, std::string fingerprint, std::string address,
                           bool remember);
    void clear_failure();

    std::string loading_;         // the server address the current load is for
    bool awaiting_page_ = false;  // that load has not been answered yet
    std::string failed_address_;  // while the failure page shows
    std::string token_;
    std::string offered_host_;
    std::string offered_fingerprint_;
    // The address loaded again after the network layer cancelled it unasked.
    std::string retried_after_cancel_;
    // The host and fingerprint already let through for this address, so that a
    // certificate the engine still refuses cannot loop.
    std::string let_through_;
    // Where the last navigation the view allowed is going, and how many it has
    // allowed in all, then and when the current load started: a load cancelled
    // with no newer navigation behind it was stopped by the engine, unasked.
    std::string navigation_target_;
    std::uint64_t navigations_ = 0;
    std::uint64_t navigations_at_start_ = 0;
    std::deque<std::int64_t> crashes_;
};

}  // namespace quillora
