/*
 * Splits a URL into scheme, host and port so that two URLs can be compared by origin.
 * parse_url_origin does the checking and normalizing: letters are lowered and a default port is
 * dropped, which lets plain member equality decide in same_origin. url_encoded_path runs the same
 * parser first as a gate, then cuts the path from the original text.
 */
#include "bridge/url_origin.h"

#include <algorithm>

#include "base/url_text.h"

namespace quillora {
namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Also serves as the list of web schemes: needs_host treats a scheme as needing a host exactly
// when it has a port here.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

bool needs_host(std::string_view scheme) {
    return default_port(scheme).has_value();
}

// Code points that may not stand in a host name.
bool forbidden_in_host(char c) {
    // Without the cast, bytes above 0x7f could be negative where char is signed and would count as
    // control characters.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f ||
           std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<UrlOrigin> parse_url_origin(std::string_view url) {
    if (url.empty() || !is_alpha(url.front())) {
        return std::nullopt;
    }
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) {
            return std::nullopt;
        }
    }
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    UrlOrigin out;
    for (char c : url.substr(0, colon)) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
        out.scheme += ascii_lower(c);
    }
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        if (needs_host(out.scheme)) {
            return std::nullopt;
        }
        return out;  // an opaque URL such as "about:blank" or "data:,x"
    }
    rest.remove_prefix(2);
    // With none of these characters present, find_first_of gives npos and the authority is the
    // whole rest.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // A bracketed IPv6 address contains colons itself, so its port can only be looked for after
    // the closing bracket.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
        }
        for (char c : host.substr(1, host.size() - 2)) {
            if (!is_digit(c) && !(ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f') && c != ':' &&
                c != '.') {
                return std::nullopt;
            }
        }
    } else {
        // Splitting at the last colon leaves any earlier one in the host, where the check below
        // refuses it: "a:b:80" fails on "a:b".
        if (const std::size_t c = authority.rfind(':'); c != std::string_view::npos) {
            host = authority.substr(0, c);
            port = authority.substr(c + 1);
        }
        if (std::any_of(host.begin(), host.end(), forbidden_in_host)) {
            return std::nullopt;
        }
    }
    if (host.empty() && needs_host(out.scheme)) {
        return std::nullopt;
    }
    for (char c : host) {
        out.host += ascii_lower(c);
    }
    if (!port.empty()) {
        std::uint32_t value = 0;
        for (char c : port) {
            if (!is_digit(c)) {
                return std::nullopt;
            }
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            // Checked after each digit, so the value never exceeds 655359 and a long digit string
            // cannot wrap around.
            if (value > 65535) {
                return std::nullopt;
            }
        }
        if (default_port(out.scheme) != value) {
            out.port = static_cast<std::uint16_t>(value);
        }
    }
    return out;
}

std::optional<std::string> url_encoded_path(std::string_view url) {
    if (!parse_url_origin(url)) {
        return std::nullopt;
    }
    const std::size_t start = url.find("://");
    if (start == std::string_view::npos || url.find(':') != start) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(start + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t slash = rest.find('/');
    return slash == std::string_view::npos ? std::string("/") : std::string(rest.substr(slash));
}

bool same_origin(std::string_view a, std::string_view b) {
    const auto first = parse_url_origin(a);
    const auto second = parse_url_origin(b);
    // Two refused URLs do not match, even when their texts are identical.
    return first && second && *first == *second;
}

}  // namespace quillora
