#pragma once

typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitResponsePolicyDecision WebKitResponsePolicyDecision;

namespace quillora::platform {

// Shows a response in the view as shows_response() (content/content_disposition.h)
// says, or drops it. Main thread only.
void decide_response(WebKitResponsePolicyDecision* decision);

// Nothing is ever saved: a download is cancelled the moment the session
// announces it, before it can pick a destination. Main thread only.
void refuse_downloads(WebKitNetworkSession* session);

}  // namespace quillora::platform
