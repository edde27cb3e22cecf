#pragma once

#include <string_view>

namespace quillora {

// True when a Content-Disposition header value asks for the body to be saved as a
// file ("attachment", in any case, with or without parameters) rather than shown.
bool is_attachment(std::string_view content_disposition);

}  // namespace quillora
