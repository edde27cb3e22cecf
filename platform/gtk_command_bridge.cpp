#include "platform/gtk_command_bridge.h"

#include <webkit/webkit.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "base/stderr_line.h"
#include "bridge/command_scheme.h"
#include "bridge/page_scripts.h"
#include "bridge/parked_requests.h"
#include "bridge/post_message.h"
#include "bridge/rate_limited_line.h"
#include "bridge/url_origin.h"
#include "platform/glib_signals.h"
#include "platform/gtk_page_messages.h"
#include "platform/gtk_scheme_response.h"
#include "platform/gtk_user_scripts.h"
#include "platform/main_loop.h"
#include "platform/owned.h"

namespace quillora::platform {
namespace {

// Bodies up to this size are checked on the main thread: parsing them takes about
// a millisecond at most (bench/request_checks_bench: 0.7 ms for 64 KiB of JSON on
// the command scheme, 1.1 ms as a message), well within a frame. Larger ones are
// parsed on a worker thread, so that a page cannot hold up the window.
constexpr std::size_t kMainThreadBodyBytes = std::size_t{64} * 1024;

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
    const Owned<GError> error = adopt(g_error_new_literal(G_IO_ERROR, code, text));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// A request with a wrong key, held unanswered. When it has to go (the page sent
// too many, or left), it ends the way a broken connection does: the page's fetch
// fails with a network error that says nothing about the key.
class ParkedRequest {
  public:
    explicit ParkedRequest(WebKitURISchemeRequest* request) : request_(hold(request)) {}
    ParkedRequest(ParkedRequest&&) noexcept = default;
    ParkedRequest& operator=(ParkedRequest&&) = delete;
    ParkedRequest(const ParkedRequest&) = delete;
    ParkedRequest& operator=(const ParkedRequest&) = delete;
    ~ParkedRequest() {
        if (request_) {
            finish_with_error(request_.get(), G_IO_ERROR_CONNECTION_CLOSED,
                              "the connection was closed");
        }
    }

  private:
    Owned<WebKitURISchemeRequest> request_;
};

// What one web view needs to answer its bridge requests.
struct ViewBridge {
    Dispatcher* dispatcher;
    ViewLabels labels;
    // Requests dropped for a wrong key, kept unanswered until the page goes away.
    ParkedRequests<ParkedRequest> parked;
};

constexpr StateSlot<ViewBridge> kViewBridge("quillora-bridge");

ViewBridge* bridge_of(WebKitWebView* view) {
    return kViewBridge.of(view);
}

// Runs `check` on a worker thread and `done` with its result on the main thread.
template <typename Result>
void check_off_main(std::function<Result()> check, std::function<void(Result&)> done) {
    run_in_background([check = std::move(check), done = std::move(done)] {
        auto result = std::make_shared<Result>(check());
        post_to_main([done, result] { done(*result); });
    });
}

HeaderList request_headers(WebKitURISchemeRequest* request) {
    HeaderList headers;
    SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request);
    if (soup == nullptr) {
        return headers;
    }
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        headers.emplace_back(name, value);
    }
    return headers;
}

// The body, read up to one byte past the size limit: enough to tell that it is
// too large without copying all of it.
Bytes request_body(WebKitURISchemeRequest* request) {
    Bytes body;
    const Owned<GInputStream> stream = adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) {
        return body;
    }
    // The engine hands the body over from memory; reading it here does not block.
    constexpr std::size_t kChunk = std::size_t{64} * 1024;
    while (body.size() <= kMaxBridgeBodyBytes) {
        const std::size_t at = body.size();
        body.resize(at + kChunk);
        const gssize n =
            g_input_stream_read(stream.get(), body.data() + at, kChunk, nullptr, nullptr);
        body.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n <= 0) {
            break;
        }
    }
    return body;
}

void refuse_foreign_frame(WebKitURISchemeRequest* request) {
    static RateLimitedLine line(
        "Quillora: refused a bridge request from a frame that is not the window's page");
    if (auto text = line.note(RateLimitedLine::Clock::now())) {
        write_stderr_line(*text);
    }
    finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, "the request was refused");
}

// Hands a checked command-scheme request to the dispatcher, on the main thread.
void dispatch_scheme_request(WebKitURISchemeRequest* request, SchemeOutcome& outcome) {
    auto respond = std::make_shared<OneShot<HttpResponse>>(scheme_responder(request));
    if (auto* answer = std::get_if<HttpResponse>(&outcome)) {
        (*respond)(std::move(*answer));
        return;
    }
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    ViewBridge* bridge = view != nullptr ? bridge_of(view) : nullptr;
    if (bridge == nullptr) {
        (*respond)(scheme_refusal("failed to acquire webview reference"));
        return;
    }
    Responder responder([respond](const Answer& answer) { (*respond)(scheme_response(answer)); });
    // The key was checked before the body was read; the dispatcher checks it again.
    bridge->dispatcher->dispatch(std::get<BridgeRequest>(outcome), bridge->labels, responder);
}

void on_command_request(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    ViewBridge* bridge = view != nullptr ? bridge_of(view) : nullptr;

    SchemeRequest input;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    input.method = method != nullptr ? method : "GET";
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    input.path = url_encoded_path(uri != nullptr ? uri : "").value_or("/");
    input.headers = request_headers(request);
    input.view_alive = bridge != nullptr;

    HeadOutcome head = check_scheme_head(input);
    if (auto* answer = std::get_if<HttpResponse>(&head)) {
        finish_scheme_request(request, *answer);
        return;
    }
    SchemeHead& checked = std::get<SchemeHead>(head);
    // The engine sets Origin itself: a frame of another origin than the window's
    // page cannot pass as that page, whatever key it has.
    const char* page = webkit_web_view_get_uri(view);
    if (page == nullptr || !same_origin(checked.request.url, page)) {
        refuse_foreign_frame(request);
        return;
    }
    if (!bridge->dispatcher->accepts_key(checked.request.invoke_key)) {
        // Left unanswered; only the most recent few are kept.
        bridge->parked.park(ParkedRequest(request));
        return;
    }

    Bytes body = request_body(request);
    if (body.size() <= kMainThreadBodyBytes) {
        SchemeOutcome outcome = read_scheme_body(std::move(checked), std::move(body));
        dispatch_scheme_request(request, outcome);
        return;
    }
    std::shared_ptr<WebKitURISchemeRequest> held = hold(request);
    auto shared_head = std::make_shared<SchemeHead>(std::move(checked));
    auto shared_body = std::make_shared<Bytes>(std::move(body));
    check_off_main<SchemeOutcome>(
        [shared_head, shared_body] {
            return read_scheme_body(std::move(*shared_head), std::move(*shared_body));
        },
        [held](SchemeOutcome& outcome) { dispatch_scheme_request(held.get(), outcome); });
}

void run_in_page(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Acts on a checked message, on the main thread.
void dispatch_message(WebKitWebView* view, MessageOutcome& outcome) {
    ViewBridge* bridge = bridge_of(view);
    if (bridge == nullptr || std::holds_alternative<IgnoredMessage>(outcome)) {
        return;
    }
    if (const auto* error = std::get_if<ConsoleError>(&outcome)) {
        run_in_page(view, console_error_script(error->text));
        return;
    }
    const BridgeRequest& request = std::get<BridgeRequest>(outcome);
    const std::uint32_t callback = request.callback;
    const std::uint32_t error = request.error;
    std::shared_ptr<WebKitWebView> target = hold(view);
    Responder responder([target, callback, error](Answer answer) {
        run_on_main([target, callback, error, answer = std::move(answer)] {
            run_in_page(target.get(), answer_script(answer.ok ? callback : error, answer));
        });
    });
    // A dropped request simply never gets its answer script.
    bridge->dispatcher->dispatch(request, bridge->labels, responder);
}

// The message handler lives in the program's own script world, which only the
// top frame's relay script uses: every message comes from the main frame, and
// the main frame's address is its origin.
void on_post_message(WebKitWebView* view, std::string_view text) {
    if (bridge_of(view) == nullptr) {
        return;
    }
    std::string body(text);
    const char* uri = webkit_web_view_get_uri(view);
    std::string page_url = uri != nullptr ? uri : "";

    if (body.size() <= kMainThreadBodyBytes) {
        MessageOutcome outcome = check_post_message(body, page_url);
        dispatch_message(view, outcome);
        return;
    }
    std::shared_ptr<WebKitWebView> target = hold(view);
    auto shared_body = std::make_shared<std::string>(std::move(body));
    check_off_main<MessageOutcome>(
        [shared_body, page_url = std::move(page_url)] {
            return check_post_message(*shared_body, page_url);
        },
        [target](MessageOutcome& outcome) { dispatch_message(target.get(), outcome); });
}

}  // namespace

void forget_parked_requests(WebKitWebView* view) {
    if (ViewBridge* bridge = bridge_of(view)) {
        bridge->parked.clear();
    }
}

void register_command_scheme(WebKitWebContext* context) {
    const std::string scheme(kCommandScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_command_request, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void attach_command_bridge(WebKitWebView* view, Dispatcher& dispatcher, const ViewLabels& labels,
                           const PageScriptSettings& scripts, std::string_view transport_script,
                           std::string_view relay_script) {
    if (!on_main_thread()) {
        fatal("the command bridge can only be attached on the main thread");
    }
    kViewBridge.attach(view, std::make_unique<ViewBridge>(
                                 ViewBridge{&dispatcher, labels, ParkedRequests<ParkedRequest>()}));
    const std::string world(kBridgeScriptWorld);
    // Every length reaches the checks, which refuse a body too long with a word
    // to the page's console.
    receive_page_messages(view, kPostMessageHandler, world.c_str(),
                          std::numeric_limits<std::size_t>::max(), on_post_message);

    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);

    add_user_script(manager, only_on_bridge_pages(relay_script), world.c_str());
    for (const std::string& source : page_bridge_scripts(scripts, transport_script)) {
        add_user_script(manager, source, nullptr);
    }
}

}  // namespace quillora::platform
