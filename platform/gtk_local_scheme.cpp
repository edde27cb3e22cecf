#include "platform/gtk_local_scheme.h"

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "base/startup_timeline.h"
#include "content/local_scheme.h"
#include "platform/gtk_scheme_response.h"
#include "platform/main_loop.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

// Owned by the web context, which can outlive the shell that registered it (and
// a request can still come in while it goes), so it keeps copies: the table is a
// view of data compiled into the program.
struct LocalSchemeContext {
    AssetTable assets;
    std::string origin;
};

void on_local_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* context = static_cast<const LocalSchemeContext*>(data);
    mark_milestone("first-local-request");
    // Only plain data crosses to the worker, copied: neither the request object
    // nor the handler's context is touched off this thread.
    std::string url = webkit_uri_scheme_request_get_uri(request);
    auto respond = std::make_shared<OneShot<HttpResponse>>(scheme_responder(request));
    run_in_background([assets = context->assets, origin = context->origin, url = std::move(url),
                       respond] { (*respond)(answer_local_request(url, assets, origin)); });
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, const AssetTable& assets,
                           std::string window_origin) {
    auto handler =
        std::make_unique<LocalSchemeContext>(LocalSchemeContext{assets, std::move(window_origin)});
    webkit_web_context_register_uri_scheme(context, std::string(kLocalScheme).c_str(),
                                           on_local_request, handler.release(),
                                           delete_owned<LocalSchemeContext>);
}

}  // namespace quillora::platform
