/*
 * Turns an in-memory response into WebKit's answer to a custom scheme request. The closure of a
 * responder holds a PendingRequest, which may be used or dropped on any thread. The first answer,
 * or the destructor when none came, moves the request into a task for the main thread, where the
 * WebKit answer is built and the request finished.
 */
#include "platform/gtk_scheme_response.h"

#include <webkit/webkit.h>

#include <atomic>
#include <memory>

#include "base/url_text.h"
#include "platform/main_loop.h"
#include "platform/owned.h"

namespace quillora::platform {

void finish_scheme_request(WebKitURISchemeRequest* request, const HttpResponse& response) {
    // g_bytes_new copies the body and the stream holds its own reference to that copy, so
    // `response` may go once this returns.
    const Owned<GBytes> bytes = adopt(g_bytes_new(response.body.data(), response.body.size()));
    const Owned<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    const Owned<WebKitURISchemeResponse> owned_answer = adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    WebKitURISchemeResponse* answer = owned_answer.get();
    webkit_uri_scheme_response_set_status(answer, response.status, nullptr);

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        if (!is_visible_header_text(value)) {
            continue;
        }
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        // WebKit keeps the content type apart from the headers, so it is set in both places. Case
        // is ignored: "content-type" matches too.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(answer, value.c_str());
        }
    }
    // Replaces a Content-Length copied in the loop, so the header agrees with the body: 5 bytes
    // give 5.
    soup_message_headers_set_content_length(headers, static_cast<goffset>(response.body.size()));
    webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers

    webkit_uri_scheme_request_finish_with_response(request, answer);
}

namespace {

// Owns a reference to the request until it has been answered. The request is a
// WebKit object: it is answered and let go of on the main thread only.
class PendingRequest {
  public:
    explicit PendingRequest(WebKitURISchemeRequest* request) : request_(hold(request)) {}
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

    ~PendingRequest() {
        // exchange returns the earlier value: false means no answer came, true that answer() has
        // already moved request_ away.
        if (!answered_.exchange(true)) {
            HttpResponse dropped;
            dropped.status = 500;
            dropped.headers = {{"Content-Type", "text/plain"}};
            const std::string_view text = "request dropped without an answer";
            dropped.body.assign(text.begin(), text.end());
            deliver(std::move(request_), std::move(dropped));
        }
    }

    void answer(HttpResponse response) {
        if (answered_.exchange(true)) {
            return;
        }
        deliver(std::move(request_), std::move(response));
    }

  private:
    static void deliver(Owned<WebKitURISchemeRequest> request, HttpResponse response) {
        // The closure carries the reference to the main thread; request_ is empty after the move,
        // so destroying the PendingRequest elsewhere releases nothing.
        post_to_main(
            [request = std::shared_ptr<WebKitURISchemeRequest>(std::move(request)),
             response = std::move(response)] { finish_scheme_request(request.get(), response); });
    }

    Owned<WebKitURISchemeRequest> request_;
    std::atomic<bool> answered_{false};
};

}  // namespace

OneShot<HttpResponse> scheme_responder(WebKitURISchemeRequest* request) {
    // Copies of the closure share this object, so the 500 waits until the last copy is gone.
    auto pending = std::make_shared<PendingRequest>(request);
    return OneShot<HttpResponse>(
        [pending](HttpResponse response) { pending->answer(std::move(response)); });
}

}  // namespace quillora::platform
