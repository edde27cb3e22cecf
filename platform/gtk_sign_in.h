#pragma once

#include <functional>

typedef struct _WebKitAuthenticationRequest WebKitAuthenticationRequest;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Asks the user for the user name and password a server wants, in a dialog over
// the view's window, and answers `request` with them. Cancel, Escape or closing
// the dialog calls `declined` first, which answers the request itself (cancels
// it or lets the page go on without a sign-in); a request the engine withdraws
// closes the dialog without a call. Main thread only.
void ask_sign_in(WebKitWebView* view, WebKitAuthenticationRequest* request,
                 std::function<void(WebKitAuthenticationRequest*)> declined);

}  // namespace quillora::platform
