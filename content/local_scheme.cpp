/*
 * Answers one request of the local scheme from an asset table. The URL is cut down to a decoded
 * path, the path is tried under four keys in turn, and the first asset found becomes the body,
 * with a content type taken from its bytes or from the path's extension. When no key matches or a
 * header value cannot be sent, the answer is a plain-text 500 instead. Nothing here keeps state
 * between calls.
 */
#include "content/local_scheme.h"

#include "base/url_text.h"
#include "content/content_signature.h"

namespace quillora {

namespace {

// Paths arrive without a leading "/" and table keys carry one. A path that still has one, such as
// "/a" from a URL path of "//a", is used unchanged.
std::string asset_key(std::string_view candidate) {
    if (!candidate.empty() && candidate.front() == '/') {
        return std::string(candidate);
    }
    std::string key = "/";
    key += candidate;
    return key;
}

std::string_view content_type_for_extension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // Without a dot the whole path is compared as the extension, so "about" matches no row and
    // ends as text/html. The comparison is case-sensitive: "CSS" does not match "css".
    const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
    struct Row {
        std::string_view ext, type;
    };
    static constexpr Row kTypes[] = {
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    for (const auto& row : kTypes) {
        if (row.ext == ext) {
            return row.type;
        }
    }
    return "text/html";
}

std::vector<std::uint8_t> to_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

HttpResponse failure(std::string_view origin, std::string_view description) {
    HttpResponse r;
    r.status = 500;
    // The failure carries the allow-origin header too, so that a page of that origin can read the
    // message.
    r.headers = {{"Content-Type", "text/plain"},
                 {"Access-Control-Allow-Origin", std::string(origin)}};
    r.body = to_bytes(description);
    return r;
}

}  // namespace

std::string window_origin(std::string_view scheme, std::string_view host,
                          std::optional<std::uint16_t> port) {
    if (scheme == "data" || host.empty()) {
        return "null";
    }
    std::string origin = std::string(scheme) + "://" + std::string(host);
    if (port) {
        origin += ":" + std::to_string(*port);
    }
    return origin;
}

std::string request_path(std::string_view url, std::string_view local_origin) {
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view path;
    // A URL that does not start with the local origin leaves the path empty and so names
    // index.html.
    if (url.substr(0, local_origin.size()) == local_origin) {
        path = url.substr(local_origin.size());
    }
    // One trailing slash goes before decoding: "/docs/" becomes "/docs", then "docs", which
    // asset_candidates can extend to "docs/index.html".
    if (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    // Decoding comes after the query and fragment are cut, so an encoded "%3F" stays part of the
    // name.
    std::string decoded = utf8_lossy(percent_decode_lenient(path));
    if (decoded.empty()) {
        return "index.html";
    }
    if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    return decoded;
}

std::array<std::string, 4> asset_candidates(std::string_view path) {
    const std::string p(path);
    // For "docs" this gives "docs", "docs.html", "docs/index.html" and "index.html"; the last one
    // answers unknown paths with the start page.
    return {p, p + ".html", p + "/index.html", "index.html"};
}

std::string content_type_for(std::span<const std::uint8_t> body, std::string_view path) {
    // An SVG is XML text, which sniffing could report as XML or HTML, so its name decides.
    const bool svg = path.size() >= 4 && path.substr(path.size() - 4) == ".svg";
    if (!svg) {
        // A sniffed text/plain says too little: the extension can still tell a style sheet from a
        // script.
        if (const auto sniffed = sniff_content(body); sniffed && *sniffed != "text/plain") {
            return std::string(*sniffed);
        }
    }
    return std::string(content_type_for_extension(path));
}

HttpResponse answer_local_request(std::string_view url, const AssetTable& assets,
                                  std::string_view origin) {
    const std::string path = request_path(url);
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string key;
    for (const auto& candidate : asset_candidates(path)) {
        key = asset_key(candidate);
        bytes = assets.get(key);
        if (bytes) {
            break;
        }
    }
    if (!bytes) {
        return failure(origin, std::string(kAssetNotFound) + utf8_lossy(path));
    }
    // The key is tested, not the path, since "about" may have been found as "/about.html". The
    // text is made valid UTF-8 before its type is sniffed, and its length can change.
    if (key.size() >= 5 && key.substr(key.size() - 5) == ".html") {
        const std::string text = utf8_lossy(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        bytes->assign(text.begin(), text.end());
    }
    HttpResponse r;
    r.status = 200;
    r.headers = {{"Access-Control-Allow-Origin", std::string(origin)},
                 {"Content-Type", content_type_for(*bytes, path)}};
    for (const auto& [name, value] : r.headers) {
        if (!is_visible_header_text(value)) {
            return failure(origin, "invalid header value for " + name);
        }
    }
    r.body = std::move(*bytes);
    return r;
}

}  // namespace quillora
