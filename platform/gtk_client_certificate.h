#pragma once

#include <string>

typedef struct _WebKitAuthenticationRequest WebKitAuthenticationRequest;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// A server asks for a certificate that identifies the user (TLS client
// authentication). The certificate chosen for a host earlier in this run is
// given again; otherwise, or when the server turned that one down, the user
// may choose one from the certificate store the desktop's browsers share
// (unlocking it with its password if it has one), a certificate file (PKCS #12,
// with its password, or PEM with its key), or go on without one. Main thread
// only.
void answer_client_certificate_request(WebKitWebView* view, WebKitAuthenticationRequest* request);

// A load from `host` and `port` ended in a failed handshake or a connection
// closed. When a certificate was
// given to that server, it is taken as turned down: it is not given again, the
// next time the server asks the user chooses anew, and this returns true.
bool forget_refused_client_certificate(WebKitWebView* view, const std::string& host, unsigned port);

}  // namespace quillora::platform
