/*
 * Decides from the Content-Disposition header and the engine's own ability whether a response is
 * shown, comparing only the disposition type, trimmed and without regard to case.
 */
#include "content/content_disposition.h"

#include "base/url_text.h"

namespace quillora {

bool is_attachment(std::string_view content_disposition) {
    // Without a ';' find gives npos, and substr then takes the whole value; "Attachment ;
    // filename=x" gives "Attachment ".
    std::string_view type = content_disposition.substr(0, content_disposition.find(';'));
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) {
        type.remove_prefix(1);
    }
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.remove_suffix(1);
    }
    constexpr std::string_view kAttachment = "attachment";
    if (type.size() != kAttachment.size()) {
        return false;
    }
    for (std::size_t i = 0; i < type.size(); ++i) {
        if (ascii_lower(type[i]) != kAttachment[i]) {
            return false;
        }
    }
    return true;
}

bool shows_response(bool engine_can_show, std::optional<std::string_view> content_disposition) {
    return engine_can_show && !(content_disposition && is_attachment(*content_disposition));
}

}  // namespace quillora
