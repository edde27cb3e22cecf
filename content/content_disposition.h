#pragma once

#include <optional>
#include <string_view>

namespace quillora {

// True when a Content-Disposition header value asks for the body to be saved as a
// file ("attachment", in any case, with or without parameters) rather than shown.
bool is_attachment(std::string_view content_disposition);

// Whether a response goes ahead in the view. One the engine cannot show, or one
// the server sent as a file to save, is dropped rather than turned into a
// download (or shown full-window as text): the current page stays.
bool shows_response(bool engine_can_show, std::optional<std::string_view> content_disposition);

}  // namespace quillora
