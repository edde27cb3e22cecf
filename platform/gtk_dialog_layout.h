#pragma once

#include <string>

typedef struct _GtkBox GtkBox;
typedef struct _GtkDialog GtkDialog;
typedef struct _WebKitAuthenticationRequest WebKitAuthenticationRequest;

namespace quillora::platform {

// The content area of one of the program's dialogs, laid out as all of them
// are: a margin all round and a gap between what it holds.
GtkBox* padded_content(GtkDialog* dialog);

// Who asks, as the user knows the server: its host, and its port unless it is
// HTTPS's own. Never the server's own words (a realm), which could claim to be
// anyone.
std::string asking_server(WebKitAuthenticationRequest* request);

}  // namespace quillora::platform
