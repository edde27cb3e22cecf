#pragma once

#include "harness.h"
#include "https_server.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillora::testing {

// The loopback HTTPS media server of this test process: tests/media under /test
// (the player pages, the media files and the web players from npm). Its
// certificate is trusted for the view's session, as the user's click on the
// failure page would.
HttpsServer& media_server(Driver& d);

// Opens the player page (tests/media/player.html) of `server` for `query`.
void open_player(Driver& d, HttpsServer& server, const std::string& query);

// What a user does to reach `page` (a path of the server with its query): types
// an address of the server into the connect page and presses Return. The connect
// page takes no query, so the typed address is one the server sends on to the
// page, as servers send a player on. False when the address could not be typed.
bool open_by_typing(Driver& d, HttpsServer& server, const std::string& page);

// Opens each of a test's pages in turn: the first as a user reaches it (typed
// into the connect page), every later one as the server's interface moves on to
// it (the page sets its own location). True once `page` (a path of the server
// with its query) is the page shown.
bool open_in_turn(Driver& d, HttpsServer& server, const std::string& page, bool& typed);

// Waits until the player page's media has played past `seconds`, or has failed;
// returns the page's report with the media's state.
nlohmann::json play_report(Driver& d, double seconds, double timeout = 20);

// Records `seconds` of what reaches the desktop session's speakers (8000 mono
// 16-bit samples a second), while the main loop runs; `started` runs once the
// recording has begun. Empty when the recording fell short.
std::vector<std::int16_t> record_speakers(Driver& d, double seconds,
                                          const std::function<void()>& started = {});

}  // namespace quillora::testing
