#pragma once

#include "base/http_response.h"
#include "base/one_shot.h"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace quillora::platform {

// Finishes a scheme request with `response`. Header values that are not visible
// ASCII are left out; a Content-Length header is added. Main thread only.
void finish_scheme_request(WebKitURISchemeRequest* request, const HttpResponse& response);

// A responder that can be called from any thread and answers `request` on the
// main thread. If it is dropped unanswered, the request still gets a 500 answer,
// so no request is ever left hanging.
OneShot<HttpResponse> scheme_responder(WebKitURISchemeRequest* request);

}  // namespace quillora::platform
