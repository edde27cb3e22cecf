#pragma once

#include <optional>
#include <string>
#include <variant>

#include "base/http_response.h"
#include "bridge/bridge_request.h"

namespace quillora {

// One request of the web view to the command scheme, as the engine hands it over.
struct SchemeRequest {
    std::string method;
    std::string path;  // the URL's path, still percent-encoded
    HeaderList headers;
    Bytes body;
    bool view_alive = true;  // the web view that made the request still exists
};

// Either an answer given at once (a request the scheme itself refuses, OPTIONS,
// a wrong method) or a bridge request for the dispatcher.
using SchemeOutcome = std::variant<HttpResponse, BridgeRequest>;

// What the headers of a request say: the bridge request without its payload, and
// the body's media type ("application/json" or "application/octet-stream").
struct SchemeHead {
    BridgeRequest request;
    std::string content_type;
};
using HeadOutcome = std::variant<HttpResponse, SchemeHead>;

// The scheme's own checks that need no body, in order; the first that fails
// answers. The body is read only for a request that passes them (and whose key
// the dispatcher accepts), so a page cannot make the program read and parse
// bodies it would refuse anyway.
HeadOutcome check_scheme_head(const SchemeRequest& request);

// The body check: raw bytes kept, JSON parsed (empty counts as {}); a body above
// kMaxBridgeBodyBytes is refused without being looked at. Safe on any thread.
SchemeOutcome read_scheme_body(SchemeHead head, Bytes body);

// Both checks in one, over a request that carries its body.
SchemeOutcome check_scheme_request(const SchemeRequest& request);

// The refusal for a body above kMaxBridgeBodyBytes.
std::string body_too_large_text();

// True for an address on the command scheme, which is for bridge requests and
// never a page to show.
bool is_command_scheme_address(std::string_view url);

// The scheme's response for the dispatcher's answer.
HttpResponse scheme_response(const Answer& answer);

// A refusal of the scheme's own checks: 500 with the text as a plain-text body.
HttpResponse scheme_refusal(std::string_view text);

// The media type's essence ("type/subtype", lower case) when `value` is a valid
// media type, parameters allowed; nullopt otherwise.
std::optional<std::string> media_type_essence(std::string_view value);

}  // namespace quillora
