#include "platform/gtk_responses.h"

#include <webkit/webkit.h>

#include <optional>
#include <string_view>

#include "content/content_disposition.h"
#include "platform/glib_signals.h"

namespace quillora::platform {

void decide_response(WebKitResponsePolicyDecision* decision) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(
        webkit_response_policy_decision_get_response(decision));
    const char* disposition =
        headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    const bool shown = shows_response(
        webkit_response_policy_decision_is_mime_type_supported(decision) != 0,
        disposition != nullptr ? std::optional<std::string_view>(disposition) : std::nullopt);
    if (shown) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    }
}

void refuse_downloads(WebKitNetworkSession* session) {
    connect_signal(
        session, "download-started",
        +[](WebKitNetworkSession*, WebKitDownload* download, gpointer) {
            webkit_download_cancel(download);
        });
}

}  // namespace quillora::platform
