#include "platform/gtk_command_bridge.h"

#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "access/command_scheme.h"
#include "access/post_message.h"
#include "access/url_origin.h"
#include "app/fatal.h"
#include "platform/gtk_scheme_response.h"
#include "platform/main_loop.h"

namespace quillora::platform {
namespace {

// What one web view needs to answer its bridge requests.
struct ViewBridge {
    Dispatcher* dispatcher;
    ViewLabels labels;
    // Requests dropped for a wrong key: kept unanswered until the page goes away.
    std::vector<Responder> parked;
};

ViewBridge* bridge_of(WebKitWebView* view) {
    return static_cast<ViewBridge*>(g_object_get_data(G_OBJECT(view), "quillora-bridge"));
}

// The path of "ipc://localhost/<path>?...", still percent-encoded.
std::string raw_path(std::string_view uri) {
    const std::size_t scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos) {
        return "/";
    }
    std::string_view rest = uri.substr(scheme_end + 3);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return "/";
    }
    rest = rest.substr(slash);
    return std::string(rest.substr(0, rest.find_first_of("?#")));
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

Bytes request_body(WebKitURISchemeRequest* request) {
    Bytes body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) {
        return body;
    }
    // The engine hands the body over from memory; reading it here does not block.
    std::uint8_t chunk[16384];
    for (;;) {
        const gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (n <= 0) {
            break;
        }
        body.insert(body.end(), chunk, chunk + n);
    }
    g_object_unref(stream);
    return body;
}

void on_command_request(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    ViewBridge* bridge = view != nullptr ? bridge_of(view) : nullptr;

    SchemeRequest input;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    input.method = method != nullptr ? method : "GET";
    input.path = raw_path(webkit_uri_scheme_request_get_uri(request));
    input.headers = request_headers(request);
    input.view_alive = bridge != nullptr;
    if (input.method == "POST") {
        input.body = request_body(request);
    }

    auto respond = std::make_shared<OneShot<HttpResponse>>(scheme_responder(request));
    SchemeOutcome outcome = check_scheme_request(input);
    if (auto* answer = std::get_if<HttpResponse>(&outcome)) {
        (*respond)(std::move(*answer));
        return;
    }
    Responder responder([respond](const Answer& answer) { (*respond)(scheme_response(answer)); });
    if (bridge->dispatcher->dispatch(std::get<BridgeRequest>(outcome), bridge->labels, responder) ==
        Dispatcher::Outcome::Dropped) {
        bridge->parked.push_back(std::move(responder));
    }
}

void run_in_page(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_post_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    ViewBridge* bridge = bridge_of(view);
    if (bridge == nullptr || !jsc_value_is_string(value)) {
        return;
    }
    char* text = jsc_value_to_string(value);
    const std::string body = text != nullptr ? text : "";
    g_free(text);
    if (!g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
        return;
    }
    auto parsed = parse_post_message(body);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        run_in_page(view, console_error_script(*error));
        return;
    }
    BridgeRequest& request = std::get<PostMessage>(parsed).request;
    // The handler does not say which frame sent the message. Only the main frame
    // gets the bridge and so the key: a message that passes the key check comes
    // from main-frame bridge code, and the main frame's URL is its origin. A
    // message from any other frame fails that check and is dropped unanswered.
    const char* uri = webkit_web_view_get_uri(view);
    request.url = uri != nullptr ? uri : "";
    if (!g_utf8_validate(request.url.data(), static_cast<gssize>(request.url.size()), nullptr) ||
        !parse_url_origin(request.url)) {
        return;
    }
    const std::uint32_t callback = request.callback;
    const std::uint32_t error = request.error;
    std::shared_ptr<WebKitWebView> target(WEBKIT_WEB_VIEW(g_object_ref(view)),
                                          [](WebKitWebView* v) { g_object_unref(v); });
    Responder responder([target, callback, error](Answer answer) {
        auto finish = [target, callback, error, answer = std::move(answer)] {
            run_in_page(target.get(), answer_script(answer.ok ? callback : error, answer));
        };
        if (on_main_thread()) {
            finish();
        } else {
            post_to_main(std::move(finish));
        }
    });
    // A dropped request simply never gets its answer script.
    bridge->dispatcher->dispatch(request, bridge->labels, responder);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        // The page that made the parked requests is gone.
        if (ViewBridge* bridge = bridge_of(view)) {
            bridge->parked.clear();
        }
    }
}

}  // namespace

void register_command_scheme(WebKitWebContext* context) {
    const std::string scheme(kCommandScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_command_request, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void attach_command_bridge(WebKitWebView* view, Dispatcher& dispatcher, const ViewLabels& labels,
                           const PageScriptSettings& scripts, std::string_view transport_script) {
    if (!on_main_thread()) {
        fatal("the command bridge can only be attached on the main thread");
    }
    g_object_set_data_full(G_OBJECT(view), "quillora-bridge",
                           new ViewBridge{&dispatcher, labels, {}},
                           [](gpointer p) { delete static_cast<ViewBridge*>(p); });
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    const std::string handler(kPostMessageHandler);
    webkit_user_content_manager_register_script_message_handler(manager, handler.c_str(), nullptr);
    g_signal_connect_object(manager, ("script-message-received::" + handler).c_str(),
                            G_CALLBACK(on_post_message), view, G_CONNECT_DEFAULT);

    for (const std::string& source : page_bridge_scripts(scripts, transport_script)) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
}

}  // namespace quillora::platform
