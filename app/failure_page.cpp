/*
 * Builds the page shown when a server's page cannot be loaded, and reads the messages that page
 * sends back. render_failure_page picks a title, a detail and extra blocks by the kind of failure,
 * then fill puts them and the token into the template. Texts from outside are escaped before they
 * are joined into these blocks, because fill inserts its values as they are.
 * parse_failure_page_request turns a message into an action with its token, and the port list
 * serves both the check of an address and the wording of a refusal. Nothing here keeps state
 * between calls.
 */
#include "app/failure_page.h"
#include "app/tls_flags.h"

#include <algorithm>
#include <array>
#include <ostream>

#include "bridge/url_origin.h"

namespace quillora {

namespace {

// Fills the template's placeholders in one pass over the template alone, so that
// a filled-in text that looks like a placeholder stays as it is.
std::string fill(std::string_view page_template,
                 const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string out;
    std::size_t at = 0;
    while (at < page_template.size()) {
        bool replaced = false;
        for (const auto& [name, value] : values) {
            // The first name that matches wins, so a name must not be the beginning of a later
            // one. Names must not be empty either: an empty one would match without moving on, and
            // the loop would never end. Near the end substr gives a shorter piece, which simply
            // does not match.
            if (page_template.substr(at, name.size()) == name) {
                out += value;
                at += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += page_template[at++];
        }
    }
    return out;
}

std::string join_words(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            // Only the last word gets " and ": three words give "a, b and c", two give "a and b",
            // and one stands alone.
            out += i + 1 == words.size() ? " and " : ", ";
        }
        out += words[i];
    }
    return out;
}

}  // namespace

// Covers both quote characters, so the result fits in element text and in quoted attributes.
// Escape a text exactly once: a second call would turn "&lt;" into "&amp;lt;", and the reader
// would see the entity instead of the character.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Gives one clause for each known bit that is set, ready for join_words. Unknown authority plus
// expired becomes "it is not signed by an authority this device trusts and it has expired".
std::vector<std::string> certificate_problems(unsigned tls_flags) {
    // In the order a person would check them.
    static const std::pair<unsigned, const char*> words[] = {
        {tls_flag::kUnknownCa, "it is not signed by an authority this device trusts"},
        {tls_flag::kBadIdentity, "it is made out to another name"},
        {tls_flag::kNotActivated, "it is not valid yet"},
        {tls_flag::kExpired, "it has expired"},
        {tls_flag::kRevoked, "it has been revoked"},
        {tls_flag::kInsecure, "it uses an insecure algorithm"},
        {tls_flag::kGenericError, "it could not be checked"},
    };
    std::vector<std::string> out;
    for (const auto& [bit, text] : words) {
        if ((tls_flags & bit) != 0) {
            out.emplace_back(text);
        }
    }
    // With no known bit set, the sentence on the page would otherwise end after its colon.
    if (out.empty()) {
        out.emplace_back("it could not be checked");
    }
    return out;
}

// Accepts "try-again TOKEN" and "trust TOKEN FINGERPRINT", and gives nothing for any other form.
// It only splits the text: comparing the token and judging the fingerprint are left to the caller.
std::optional<FailurePageRequest> parse_failure_page_request(std::string_view message) {
    if (message.size() > kMaxFailurePageRequestBytes) {
        return std::nullopt;
    }
    FailurePageRequest request;
    std::string_view rest;
    if (message.starts_with("try-again ")) {
        request.action = FailurePageAction::TryAgain;
        // 10 is the length of "try-again " with its space, as 6 is that of "trust " below; change
        // the words and the numbers together.
        rest = message.substr(10);
    } else if (message.starts_with("trust ")) {
        request.action = FailurePageAction::Trust;
        rest = message.substr(6);
        // The first space ends the token and the remainder is the fingerprint: "abc AB:CD" splits
        // at 3 into "abc" and "AB:CD". The fingerprint is copied before rest is cut down to the
        // token.
        const std::size_t space = rest.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        request.fingerprint = std::string(rest.substr(space + 1));
        rest = rest.substr(0, space);
    } else {
        return std::nullopt;
    }
    // Both actions need a token of one word. "try-again a b" fails here, and so does "trust"
    // followed by two spaces, which leaves an empty token.
    if (rest.empty() || rest.find(' ') != std::string_view::npos) {
        return std::nullopt;
    }
    request.token = std::string(rest);
    return request;
}

// The binary search needs the ports in ascending order, so a new one goes in its place, not at the
// end. The array size must match the count as well: a larger one would leave zeros at the end and
// break the order.
bool is_blocked_port(std::uint16_t port) {
    static constexpr std::array<std::uint16_t, 82> kBlocked = {
        1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,
        42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,
        111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,  179,  389,  427,
        465,  512,  513,  514,  515,  526,  530,  531,  532,  540,  548,  554,  556,  563,
        587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659, 4045, 4190,
        5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};
    return std::binary_search(kBlocked.begin(), kBlocked.end(), port);
}

// An address that does not parse, or whose origin carries no port, counts as not refused.
bool engine_refuses(std::string_view address) {
    const auto origin = parse_url_origin(address);
    return origin && origin->port && is_blocked_port(*origin->port);
}

namespace {

// Why the engine would not open `address`, in plain words.
std::string refusal_words(const std::string& address) {
    // The port is tested first, with the same condition as engine_refuses, so a web address on a
    // blocked port gets the port's explanation. The texts returned are HTML and have no final full
    // stop; render_failure_page adds it.
    const auto origin = parse_url_origin(address);
    if (origin && origin->port && is_blocked_port(*origin->port)) {
        return "port " + std::to_string(*origin->port) +
               " is kept for other kinds of service (mail, remote shells and the like), and web "
               "pages are never opened on it. Use the port your media server's web interface "
               "listens on";
    }
    // The scheme comes from the address itself, so it is escaped here; the caller inserts the
    // result unchanged.
    if (origin && origin->scheme != "https" && origin->scheme != "http") {
        return "it is not the address of a web page (it starts with " +
               html_escape(origin->scheme) + ":), and a server's page may not send Quillora there";
    }
    // Reached by an http or https address on an ordinary port, and by one that does not parse: the
    // address alone does not tell why the load stopped, so the text only suggests a cause.
    return "the load was stopped before the server's page arrived. The server may have sent "
           "Quillora on to an address a server's page may not open, such as a file on this device";
}

}  // namespace

std::string render_failure_page(std::string_view page_template, const LoadFailure& failure) {
    // Already escaped, so the cases below insert it directly; escaping it again would garble it.
    // Without a host the whole address stands in, so that the sentences still name something.
    const std::string host = html_escape(failure.host.empty() ? failure.address : failure.host);
    std::string title;
    std::string detail;
    std::string extra;
    // There is no default case: a new kind without a case of its own would give a page with an
    // empty title and detail.
    switch (failure.kind) {
        case LoadFailureKind::Certificate:
            title = "This server's certificate is not trusted";
            detail = "The server at " + host + " could not prove that it is who it claims to be: " +
                     html_escape(join_words(failure.certificate_problems)) +
                     ". Quillora showed nothing from it.";
            if (!failure.certificate_fingerprint.empty()) {
                extra = "<p>Certificate fingerprint (SHA-256):</p><p class=\"fingerprint\">" +
                        html_escape(failure.certificate_fingerprint) + "</p>";
            }
            // Tested apart from can_trust below, so the caller must not set both: the page would
            // say there is no way past the error and still show the button.
            if (failure.strict_host) {
                extra += "<p>" + host +
                         " has told Quillora before to reach it only over a connection this "
                         "device trusts, so there is no way past this error. Someone may be "
                         "pretending to be the server; if you changed its certificate, use one "
                         "an authority this device trusts.</p>";
            }
            // The offer needs the fingerprint, both for the user to compare and for the button,
            // which carries it in its data-fingerprint attribute.
            if (failure.can_trust && !failure.certificate_fingerprint.empty()) {
                extra +=
                    "<div class=\"warning\" role=\"note\"><p><strong>Only for a server of your "
                    "own.</strong> If you set up this server with a certificate you made yourself, "
                    "compare the fingerprint above with the one your server shows. Trust it only "
                    "if they are the same: anyone between you and the server could be showing "
                    "this page a certificate of their own. If " +
                    host +
                    " later shows a different certificate, Quillora asks again.</p>"
                    "<button id=\"trust-certificate\" class=\"secondary\" type=\"button\" "
                    "data-fingerprint=\"" +
                    html_escape(failure.certificate_fingerprint) +
                    "\">Trust this certificate for " + host + "</button></div>";
            }
            break;
        case LoadFailureKind::Refused:
            title = "The server refused the connection";
            detail = "Nothing answered at " + host +
                     " on that port. Check that your media server is running and that the "
                     "address and port are right.";
            break;
        case LoadFailureKind::HostNotFound:
            title = "The server could not be found";
            detail = "No server named " + host +
                     " could be found. Check the address, and that this device is on the "
                     "network where your server is.";
            break;
        case LoadFailureKind::ConnectionLost:
            title = "The connection to the server failed";
            detail = "The connection to " + host +
                     " was broken off. If the server speaks only plain HTTP on that port, it "
                     "needs HTTPS set up, or the address needs the HTTPS port.";
            break;
        case LoadFailureKind::TimedOut:
            title = "The server did not answer";
            detail = "The server at " + host + " accepted the connection but sent nothing for " +
                     std::to_string(kConnectTimeoutSeconds) +
                     " seconds. It may be busy or stuck; try again in a moment.";
            break;
        case LoadFailureKind::Crashed:
            // 60'000'000 microseconds are the "minute" and 3 the "three times" in the text below.
            // Changing either constant stops the build here until the sentence is changed too.
            static_assert(kCrashesBeforeGivingUp == 3 && kCrashWindowMicroseconds == 60'000'000,
                          "the sentence quotes the crash limit");
            title = "The page keeps stopping";
            detail = "The page from " + host +
                     " stopped working three times within a minute, so Quillora did not load it "
                     "again by itself.";
            break;
        case LoadFailureKind::NotAllowed:
            title = "This address could not be opened";
            // refusal_words gets the raw address because it has to parse it; an escaped one could
            // parse differently.
            detail = "Quillora could not open " + html_escape(failure.address) + ": " +
                     refusal_words(failure.address) + ".";
            break;
        case LoadFailureKind::SignInDeclined:
            title = "The server asks you to sign in";
            detail = "The server at " + host +
                     " shows this page only after you sign in with a user name and password. "
                     "Try again to sign in.";
            break;
        case LoadFailureKind::OldTls:
            title = "The server uses an outdated, unsafe version of TLS";
            detail = "The server at " + host +
                     " offers only TLS 1.0 or 1.1, which browsers have refused since 2020 "
                     "because they are no longer safe. Quillora connects with TLS 1.2 or later: "
                     "update the server, or the proxy in front of it, to TLS 1.2 or later.";
            break;
        case LoadFailureKind::ClientCertificateRefused:
            title = "The server did not accept your certificate";
            detail = "The server at " + host +
                     " turned down the certificate chosen to identify you. Try again to choose "
                     "another.";
            break;
        case LoadFailureKind::Other:
            title = "The server's page could not be opened";
            detail = "Loading " + html_escape(failure.address) +
                     " failed: " + html_escape(failure.engine_message) + ".";
            break;
    }
    // Independent of the kind of failure, and appended, so that a certificate's fingerprint and
    // trust button stay in front of it.
    if (!failure.storage_problem.empty()) {
        extra += "<p>The server address could not be saved on this device: " +
                 html_escape(failure.storage_problem) + ".</p>";
    }
    // Title, detail and extra are finished HTML by now; only the token still needs escaping. As
    // fill does not look at inserted text again, a host spelled "__TOKEN__" is shown as it is and
    // does not bring the token into the sentence.
    return fill(page_template, {{"__TITLE__", title},
                                {"__DETAIL__", detail},
                                {"__EXTRA__", extra},
                                {"__TOKEN__", html_escape(failure.token)}});
}

std::ostream& operator<<(std::ostream& out, LoadFailureKind kind) {
    switch (kind) {
        case LoadFailureKind::Certificate:
            return out << "Certificate";
        case LoadFailureKind::Refused:
            return out << "Refused";
        case LoadFailureKind::HostNotFound:
            return out << "HostNotFound";
        case LoadFailureKind::ConnectionLost:
            return out << "ConnectionLost";
        case LoadFailureKind::TimedOut:
            return out << "TimedOut";
        case LoadFailureKind::Crashed:
            return out << "Crashed";
        case LoadFailureKind::NotAllowed:
            return out << "NotAllowed";
        case LoadFailureKind::SignInDeclined:
            return out << "SignInDeclined";
        case LoadFailureKind::OldTls:
            return out << "OldTls";
        case LoadFailureKind::ClientCertificateRefused:
            return out << "ClientCertificateRefused";
        case LoadFailureKind::Other:
            return out << "Other";
    }
    // Reached by a value outside the enumerators, such as one made by a cast: 99 prints as
    // "LoadFailureKind(99)".
    return out << "LoadFailureKind(" << static_cast<int>(kind) << ")";
}

}  // namespace quillora
