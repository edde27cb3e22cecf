/*
 * Checks a web view's request to the command scheme, turns it into a BridgeRequest, and turns the
 * dispatcher's Answer back into an HTTP response. A request goes through check_scheme_head, which
 * reads method, path and headers into a SchemeHead, and then read_scheme_body, which fills in the
 * payload according to the media type the head settled on. Either step can end the request with a
 * finished HttpResponse, so a caller must look at which alternative came back. No state is kept
 * between calls, and each response built here gets its cross-origin headers from with_cors.
 */
#include "bridge/command_scheme.h"

#include "base/url_text.h"
#include "bridge/url_origin.h"

namespace quillora {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";

HttpResponse with_cors(HttpResponse response) {
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    // A script on another origin can read a custom response header only when it is exposed, and
    // the page needs this one to tell "ok" from "error".
    response.headers.emplace_back("Access-Control-Expose-Headers", std::string(kResponseHeader));
    return response;
}

HttpResponse text_response(std::uint16_t status, std::string_view text) {
    HttpResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "text/plain");
    r.body.assign(text.begin(), text.end());
    return with_cors(std::move(r));
}

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // With letters and digits these are the characters HTTP allows in a token. "/", ";", "=" and
    // the double quote are not among them, which is what lets media_type_essence split on them.
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool is_token(std::string_view s) {
    // An empty token fails, so "/json" and "text/" are both refused as media types.
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (!is_token_char(c)) {
            return false;
        }
    }
    return true;
}

bool is_quoted_string(std::string_view s) {
    // The size test comes first because a lone quote would otherwise count as both the opening and
    // the closing one.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') {
        return false;
    }
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;  // the escaped character may not be the closing quote
            // For the four characters "a\" the backslash at index 2 moves i to 3, the last index,
            // so the final quote is escaped and the string never closes.
            if (i + 1 >= s.size()) {
                return false;
            }
        } else if (s[i] == '"') {
            return false;
        }
    }
    return true;
}

std::string missing(std::string_view header) {
    return "missing " + std::string(header) + " header";
}

// Adds no separator, so callers begin `rest` with a space when a word follows the prefix.
std::string prefixed(std::string_view rest) {
    return std::string(kHeaderPrefix) + std::string(rest);
}

// The three checks of an id header ("callback" or "error"): the refusal text, or
// nothing when the header holds an id.
std::optional<std::string> read_id(const HeaderList& headers, std::string_view header,
                                   std::string_view word, std::uint32_t& out) {
    const std::string* value = find_header(headers, header);
    if (value == nullptr) {
        return missing(header);
    }
    if (!is_visible_header_text(*value)) {
        return prefixed(" " + std::string(word) + " header value must be a string");
    }
    // The number goes straight into the caller's BridgeRequest field. A refusal discards the whole
    // head, so nothing reads the field after a failure.
    if (!parse_u32(*value, out)) {
        return prefixed(" " + std::string(word) + " header value must be a numeric string");
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> media_type_essence(std::string_view value) {
    const std::size_t semicolon = value.find(';');
    // Without a semicolon the position is npos, and substr then takes the whole value.
    const std::string_view essence = trim_ows(value.substr(0, semicolon));
    const std::size_t slash = essence.find('/');
    // Splitting at the first slash is enough: in "a/b/c" the rest is "b/c", which fails as a token
    // because of its slash.
    if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) ||
        !is_token(essence.substr(slash + 1))) {
        return std::nullopt;
    }
    std::string_view params =
        semicolon == std::string_view::npos ? std::string_view{} : value.substr(semicolon + 1);
    while (!params.empty()) {
        // Split at the next ";" that is not inside a quoted string.
        std::size_t end = 0;
        // Tracks whether `end` stands inside quotes: a="x;y"; b=1 splits into a="x;y" and b=1, not
        // at the first semicolon.
        bool quoted = false;
        for (; end < params.size(); ++end) {
            const char c = params[end];
            if (quoted && c == '\\') {
                // Steps over the escaped character so that an escaped quote does not toggle
                // `quoted`. After a trailing backslash this leaves `end` beyond the text, which is
                // why the length below is clamped.
                ++end;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ';' && !quoted) {
                break;
            }
        }
        const std::string_view param = trim_ows(params.substr(0, std::min(end, params.size())));
        // Empty parameters are skipped, so "text/plain;;" is still valid.
        if (!param.empty()) {
            const std::size_t eq = param.find('=');
            if (eq == std::string_view::npos || !is_token(param.substr(0, eq))) {
                return std::nullopt;
            }
            const std::string_view v = param.substr(eq + 1);
            if (!is_token(v) && !is_quoted_string(v)) {
                return std::nullopt;
            }
        }
        params = end < params.size() ? params.substr(end + 1) : std::string_view{};
    }
    // Only the essence is lowered and returned; the parameters were checked and are dropped.
    // "Application/JSON; charset=utf-8" gives "application/json", which the exact comparisons in
    // check_scheme_head rely on.
    std::string out(essence);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

HttpResponse scheme_refusal(std::string_view text) {
    return text_response(500, text);
}

HeadOutcome check_scheme_head(const SchemeRequest& request) {
    // A browser's preflight names the custom headers but does not carry their values, so it has to
    // be answered before the key and id checks. POST needs no Access-Control-Allow-Methods entry,
    // as it is a method CORS always permits.
    if (request.method == "OPTIONS") {
        HttpResponse r;
        r.headers.emplace_back("Access-Control-Allow-Headers", "*");
        return with_cors(std::move(r));
    }
    if (request.method != "POST") {
        return text_response(405, "only POST and OPTIONS are allowed");
    }
    if (!request.view_alive) {
        return scheme_refusal("failed to acquire webview reference");
    }

    SchemeHead head;
    BridgeRequest& out = head.request;
    std::string_view path = request.path;
    // Removes one slash at most, before decoding, so an encoded slash at the start stays part of
    // the command. "/plugin%3Aa%7Cb" becomes "plugin:a|b".
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    out.command = utf8_lossy(percent_decode_lenient(path));

    // Stands when the header is absent or is not visible text. Only a readable but malformed value
    // is refused.
    head.content_type = kOctetStream;
    if (const std::string* value = find_header(request.headers, "Content-Type");
        value != nullptr && is_visible_header_text(*value)) {
        const auto essence = media_type_essence(*value);
        if (!essence) {
            return scheme_refusal("unknown content type");
        }
        head.content_type = *essence;
    }

    const std::string* key = find_header(request.headers, kInvokeKeyHeader);
    if (key == nullptr) {
        return scheme_refusal(missing(kInvokeKeyHeader));
    }
    if (!is_visible_header_text(*key)) {
        return scheme_refusal(prefixed(" invoke key header value must be a string"));
    }
    out.invoke_key = *key;

    const std::string* origin = find_header(request.headers, "Origin");
    if (origin == nullptr) {
        return scheme_refusal("missing Origin header");
    }
    if (!is_visible_header_text(*origin)) {
        return scheme_refusal("Origin header value must be a string");
    }
    // The parse only proves that the value has an origin. The text itself is stored, and
    // request_origin parses it again to decide between local and remote.
    if (!parse_url_origin(*origin)) {
        return scheme_refusal("Origin header is not a valid URL");
    }
    out.url = *origin;

    if (auto refusal = read_id(request.headers, kCallbackHeader, "callback", out.callback)) {
        return scheme_refusal(*refusal);
    }
    if (auto refusal = read_id(request.headers, kErrorHeader, "error", out.error)) {
        return scheme_refusal(*refusal);
    }

    // A well-formed but unsupported type is refused only here, so a missing key, origin or id is
    // reported first. The text quotes the header as sent, parameters included.
    if (head.content_type != kOctetStream && head.content_type != kJson) {
        const std::string* raw = find_header(request.headers, "Content-Type");
        return scheme_refusal("content type " + (raw != nullptr ? *raw : head.content_type) +
                              " is not implemented");
    }
    out.headers = request.headers;
    return head;
}

SchemeOutcome read_scheme_body(SchemeHead head, Bytes body) {
    // A body of exactly kMaxBridgeBodyBytes still passes.
    if (body.size() > kMaxBridgeBodyBytes) {
        return scheme_refusal(body_too_large_text());
    }
    BridgeRequest& out = head.request;
    // The remaining branches treat the body as JSON, which relies on check_scheme_head having let
    // through only the two known types.
    if (head.content_type == kOctetStream) {
        out.payload = std::move(body);
    } else if (body.empty()) {
        out.payload = nlohmann::json::object();
    } else if (json_nests_deeper_than(
                   std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
                   kMaxBridgeJsonDepth)) {
        // Depth is checked before parsing, so the parser never works on a document nested beyond
        // the limit.
        return scheme_refusal(too_deep_text());
    } else {
        try {
            out.payload = nlohmann::json::parse(body.begin(), body.end());
        } catch (const nlohmann::json::exception& e) {
            // The parser's own message becomes the refusal text, so malformed JSON ends as a 500
            // response and no exception reaches the caller.
            return scheme_refusal(e.what());
        }
    }
    // `out` is a reference into `head`, so without the explicit move the payload would be copied
    // into the result.
    return std::move(out);
}

SchemeOutcome check_scheme_request(const SchemeRequest& request) {
    HeadOutcome head = check_scheme_head(request);
    if (auto* answer = std::get_if<HttpResponse>(&head)) {
        return std::move(*answer);
    }
    // The request is const, so its body is copied into the by-value parameter. A caller that holds
    // the body separately can move it into read_scheme_body instead.
    return read_scheme_body(std::move(std::get<SchemeHead>(head)), request.body);
}

std::string body_too_large_text() {
    return "request body is larger than " + std::to_string(kMaxBridgeBodyBytes) + " bytes";
}

bool is_command_scheme_address(std::string_view url) {
    const auto origin = parse_url_origin(url);
    // An address that does not parse has no origin and counts as not on the scheme.
    return origin && origin->scheme == kCommandScheme;
}

HttpResponse scheme_response(const Answer& answer) {
    HttpResponse r;
    const bool raw = std::holds_alternative<Bytes>(answer.body);
    // Only a successful raw answer is labelled as octets; text answers and all errors are labelled
    // JSON. The status is not set here, so the page learns of an error from the response header.
    r.headers.emplace_back("Content-Type", std::string(raw && answer.ok ? kOctetStream : kJson));
    r.headers.emplace_back(std::string(kResponseHeader), answer.ok ? "ok" : "error");
    if (raw) {
        r.body = std::get<Bytes>(answer.body);
    } else {
        const std::string& text = std::get<std::string>(answer.body);
        r.body.assign(text.begin(), text.end());
    }
    return with_cors(std::move(r));
}

}  // namespace quillora
