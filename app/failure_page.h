#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Why the server's page could not be shown.
enum class LoadFailureKind {
    Certificate,               // the server's certificate is not trusted
    Refused,                   // nothing listens at that address and port
    HostNotFound,              // the name does not resolve
    ConnectionLost,            // reset, or not HTTPS at all on that port
    TimedOut,                  // no answer within kConnectTimeout
    Crashed,                   // the page's process ended again and again
    NotAllowed,                // an address the engine refuses to open (a blocked port, a file)
    SignInDeclined,            // the server asks for a user name and password; the user cancelled
    OldTls,                    // the server speaks only TLS 1.0 or 1.1
    ClientCertificateRefused,  // the server turned down the certificate the user chose
    Other,
};

// By name, for tests and logs.
std::ostream& operator<<(std::ostream& out, LoadFailureKind kind);

// The failed load, in the terms the failure page uses.
struct LoadFailure {
    LoadFailureKind kind = LoadFailureKind::Other;
    std::string address;                            // the address that failed
    std::string host;                               // its host, for the words
    std::string engine_message;                     // the engine's own text, for Other
    std::vector<std::string> certificate_problems;  // plain words, for Certificate
    std::string certificate_fingerprint;            // SHA-256, "AB:CD:...", for Certificate
    std::string storage_problem;  // why the saved address could not be kept, if it could not
    bool can_trust = false;       // offer to trust this certificate for this host (Certificate)
    bool strict_host = false;     // the host allows no way past a certificate error (Certificate)
    // A secret of this showing of the page. The program's own script on the page
    // sends it with the user's click, so that nothing else can pass for one.
    std::string token;
};

// The script-message handler the failure page's buttons report to.
inline constexpr std::string_view kFailurePageHandler = "quilloraFailurePage";

// What the user asked for on the failure page, as the program's own script on
// it reports a click: "try-again <token>" or "trust <token> <fingerprint>".
enum class FailurePageAction { TryAgain, Trust };
struct FailurePageRequest {
    FailurePageAction action = FailurePageAction::TryAgain;
    std::string token;
    std::string fingerprint;  // for Trust
};
// Longer than any request the script sends; a longer message is not read at all.
inline constexpr std::size_t kMaxFailurePageRequestBytes = 256;
std::optional<FailurePageRequest> parse_failure_page_request(std::string_view message);

// How long the program waits for a server that accepts the connection but never
// answers before it shows the failure page.
inline constexpr int kConnectTimeoutSeconds = 30;

// The page process may end now and then and is loaded again; this many endings
// within a minute mean it would only end again. The failure page quotes both.
inline constexpr std::size_t kCrashesBeforeGivingUp = 3;
inline constexpr std::int64_t kCrashWindowMicroseconds = std::int64_t{60} * 1000 * 1000;

// True for the ports web pages are never opened on (the Fetch standard's "bad
// ports": mail, shell and the like). The engine refuses such an address, and
// when the connect page asks for it, it says nothing of it.
bool is_blocked_port(std::uint16_t port);

// True when the engine will not open `address`: its port is a blocked one.
bool engine_refuses(std::string_view address);

// The program's own failure page: what went wrong in plain words, "Try again" and
// "Back to connect page". Every text from outside is escaped. `page_template` is
// the compiled-in page with __TITLE__, __DETAIL__, __EXTRA__ and __TOKEN__ in it.
std::string render_failure_page(std::string_view page_template, const LoadFailure& failure);

// The certificate problems the TLS layer reports (GLib's GTlsCertificateFlags bit
// values), in plain words.
std::vector<std::string> certificate_problems(unsigned tls_flags);

// Text made safe to place in HTML content or a quoted attribute.
std::string html_escape(std::string_view text);

}  // namespace quillora
