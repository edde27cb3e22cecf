#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// The parts of an absolute URL that make up its origin.
struct UrlOrigin {
    std::string scheme;                 // lower case
    std::string host;                   // lower case; empty for URLs without an authority
    std::optional<std::uint16_t> port;  // absent when not given or the scheme's default

    bool operator==(const UrlOrigin&) const = default;
};

// Parses an absolute URL (scheme ":" ...) far enough to tell its origin; nullopt
// when the text is not an absolute URL: no scheme, control characters or spaces,
// a bad port, a bad host, or a web scheme (http, https, ws, wss, ftp) without a host.
std::optional<UrlOrigin> parse_url_origin(std::string_view url);

// The path of an absolute URL with an authority ("scheme://host/path?query"),
// still percent-encoded, without query or fragment: "/" when it has none;
// nullopt for what parse_url_origin refuses or a URL without an authority.
std::optional<std::string> url_encoded_path(std::string_view url);

// True when both texts are absolute URLs of the same origin.
bool same_origin(std::string_view a, std::string_view b);

}  // namespace quillora
