#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Keeps the program's own copy of the server address the connect page saves, in
// `data_folder`, and gives it back to the page's local storage at the next start
// when the engine lost it (the program ended before the engine wrote it, or the
// disk was full). Reads the copy now; main thread only, before the first load.
void keep_saved_address(WebKitWebView* view, const std::string& data_folder);

// Why the address could not be read or kept on disk, when that happened in this
// run. Main thread only.
std::optional<std::string> saved_address_problem();

}  // namespace quillora::platform
