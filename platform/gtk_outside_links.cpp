#include "platform/gtk_outside_links.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "app/outside_links.h"
#include "base/script_text.h"
#include "generated/app/outside_links_script.h"
#include "platform/gtk_page_messages.h"
#include "platform/gtk_user_scripts.h"

namespace quillora::platform {

namespace {

constexpr std::string_view kHandler = "quilloraOutsideLink";
constexpr const char* kWorld = "quillora-links";
// Longer than any link worth handing on.
constexpr std::size_t kMaxAddressBytes = 8192;

GtkWindow* window_of(WebKitWebView* view) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

void open_on_desktop(WebKitWebView* view, const std::string& address) {
    GdkAppLaunchContext* context =
        gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view)));
    g_app_info_launch_default_for_uri_async(
        address.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
        +[](GObject* /*source*/, GAsyncResult* result, gpointer /*data*/) {
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error) == FALSE) {
                // Nothing on this desktop opens it: the page stays as it is.
                g_clear_error(&error);
            }
        },
        nullptr);
    g_object_unref(context);
}

// The user says whether the link's program may start; Cancel is the default, so
// that a key pressed without reading starts nothing.
void ask_then_open(WebKitWebView* view, const std::string& address) {
    GtkWidget* dialog =
        gtk_message_dialog_new(window_of(view), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_NONE, "Open this link with another program?");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", address.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Open",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    struct Asked {
        WebKitWebView* view;
        std::string address;
    };
    auto* asked = new Asked{WEBKIT_WEB_VIEW(g_object_ref(view)), address};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int response, gpointer data) {
            auto* a = static_cast<Asked*>(data);
            if (response == GTK_RESPONSE_ACCEPT) {
                open_on_desktop(a->view, a->address);
            }
            gtk_window_destroy(GTK_WINDOW(shown));
        }),
        asked,
        +[](gpointer data, GClosure* /*closure*/) {
            auto* a = static_cast<Asked*>(data);
            g_object_unref(a->view);
            delete a;
        },
        GConnectFlags{});
    gtk_window_present(GTK_WINDOW(dialog));
}

void on_link_clicked(WebKitWebView* view, std::string_view text) {
    const std::string address(text);
    switch (outside_link(address, true)) {
        case OutsideLink::OpenOnDesktop:
            open_on_desktop(view, address);
            break;
        case OutsideLink::AskFirst:
            ask_then_open(view, address);
            break;
        case OutsideLink::Show:
        case OutsideLink::KeepPage:
            break;
    }
}

}  // namespace

void hand_outside_links_to_desktop(WebKitWebView* view) {
    receive_page_messages(view, kHandler, kWorld, kMaxAddressBytes, on_link_clicked);
    add_user_script(webkit_web_view_get_user_content_manager(view),
                    with_message_handler(embedded::kOutsideLinksScript, kHandler), kWorld,
                    ScriptFrames::Top);
}

}  // namespace quillora::platform
