#pragma once

#include <string>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace quillora::platform {

// The name of the cookie database in the data folder.
inline constexpr const char* kCookieFileName = "cookies.sqlite";

// Keeps the server's cookies that outlive a run (a login with an expiry) in a
// database in `data_folder`, readable by the user only; cookies without an expiry
// still end with the run, as in a browser. Without this the engine keeps every
// cookie in memory only, and a server that keeps its login in a cookie signs the
// user out at every start. Main thread only, before the first load.
void keep_cookies(WebKitNetworkSession* session, const std::string& data_folder);

}  // namespace quillora::platform
