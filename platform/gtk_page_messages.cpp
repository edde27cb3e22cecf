#include "platform/gtk_page_messages.h"

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "platform/glib_signals.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

struct Receiver {
    WebKitWebView* view;
    PageMessageHandler handler;
    std::size_t max_bytes;
};

void on_message(WebKitUserContentManager*, JSCValue* value, Receiver* receiver) {
    if (!jsc_value_is_string(value)) {
        return;
    }
    // The length first: a page's huge string is not copied only to be dropped.
    const Owned<JSCValue> length = adopt(jsc_value_object_get_property(value, "length"));
    if (!length || !jsc_value_is_number(length.get()) ||
        jsc_value_to_double(length.get()) > static_cast<double>(receiver->max_bytes)) {
        return;
    }
    const Owned<GBytes> bytes = adopt(jsc_value_to_string_as_bytes(value));
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // The length counts UTF-16 units; the text is UTF-8, up to three bytes each.
    if (size > receiver->max_bytes) {
        return;
    }
    receiver->handler(receiver->view, std::string_view(text != nullptr ? text : "", size));
}

}  // namespace

void receive_page_messages(WebKitWebView* view, std::string_view name, const char* world,
                           std::size_t max_bytes, PageMessageHandler handler) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    const std::string handler_name(name);
    webkit_user_content_manager_register_script_message_handler(manager, handler_name.c_str(),
                                                                world);
    // The manager may outlive the view; the handler goes with the view.
    connect_signal_watched(
        manager, ("script-message-received::" + handler_name).c_str(), on_message,
        std::make_unique<Receiver>(Receiver{view, handler, max_bytes}), G_OBJECT(view));
}

}  // namespace quillora::platform
