#pragma once

#include "harness.h"
#include "https_server.h"

#include <string>

namespace quillora::testing {

// The loopback HTTPS media server of this test process: tests/media under /test
// (the player pages, the media files and the web players from npm). Its
// certificate is trusted for the view's session, as the user's click on the
// failure page would.
HttpsServer& media_server(Driver& d);

// What a user does to reach `page` (a path of the server with its query): types
// an address of the server into the connect page and presses Return. The connect
// page takes no query, so the typed address is one the server sends on to the
// page, as servers send a player on. False when the address could not be typed.
bool open_by_typing(Driver& d, HttpsServer& server, const std::string& page);

}  // namespace quillora::testing
