/*
 * Gives dialogs their common spacing and turns an authentication request into the server text to
 * show; the two helpers share no state.
 */
#include "platform/gtk_dialog_layout.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace quillora::platform {

GtkBox* padded_content(GtkDialog* dialog) {
    GtkWidget* content = gtk_dialog_get_content_area(dialog);
    gtk_box_set_spacing(GTK_BOX(content), 12);
    gtk_widget_set_margin_start(content, 18);
    gtk_widget_set_margin_end(content, 18);
    gtk_widget_set_margin_top(content, 18);
    gtk_widget_set_margin_bottom(content, 18);
    return GTK_BOX(content);
}

std::string asking_server(WebKitAuthenticationRequest* request) {
    std::string host = webkit_authentication_request_get_host(request);
    const unsigned port = webkit_authentication_request_get_port(request);
    // Port 0 is dropped like 443: "box" with port 8443 gives "box:8443", with 443 or 0 just "box".
    if (port != 0 && port != 443) {
        host += ":" + std::to_string(port);
    }
    return host;
}

}  // namespace quillora::platform
