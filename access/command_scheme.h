#pragma once

#include <optional>
#include <string>
#include <variant>

#include "access/bridge_request.h"
#include "content/http_response.h"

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

// The scheme's own checks, in order; the first that fails answers.
SchemeOutcome check_scheme_request(const SchemeRequest& request);

// The scheme's response for the dispatcher's answer.
HttpResponse scheme_response(const Answer& answer);

// A refusal of the scheme's own checks: 500 with the text as a plain-text body.
HttpResponse scheme_refusal(std::string_view text);

// The media type's essence ("type/subtype", lower case) when `value` is a valid
// media type, parameters allowed; nullopt otherwise.
std::optional<std::string> media_type_essence(std::string_view value);

}  // namespace quillora
