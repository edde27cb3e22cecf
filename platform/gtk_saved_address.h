#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// What the connect page's reports tell others, besides the copy kept here.
struct SavedAddressEvents {
    // The user pressed Connect for this address.
    std::function<void(const std::string& address)> connect_pressed;
    // The user cleared the saved server: what was trusted for it goes.
    std::function<void()> trust_withdrawn;
};

// Keeps the program's own copy of the server address the connect page saves, in
// `data_folder`, and gives it back to the page's local storage at the next start
// when the engine lost it (the program ended before the engine wrote it, or the
// disk was full). Reads the copy now; main thread only, before the first load.
void keep_saved_address(WebKitWebView* view, const std::string& data_folder,
                        SavedAddressEvents events);

// Lets a navigation of `view` to `target` go ahead by running `go_on`: at once,
// unless it is the connect page leaving for the address the user connects to,
// which is first written to the copy and synced, so that however the program
// ends from then on, the next start offers the address the server was asked for.
// Main thread only.
void keep_address_before_leaving(WebKitWebView* view, const char* target,
                                 std::function<void()> go_on);

// Why the address could not be read or kept on disk, when that happened in this
// run. Main thread only.
std::optional<std::string> saved_address_problem();

}  // namespace quillora::platform
