#include "platform/gtk_sign_in.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/glib_signals.h"
#include "platform/gtk_dialog_layout.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

struct Prompt {
    Owned<WebKitAuthenticationRequest> request;
    std::function<void(WebKitAuthenticationRequest*)> declined;
    GtkWidget* dialog = nullptr;
    GtkWidget* user = nullptr;
    GtkWidget* password = nullptr;
    GtkWidget* remember = nullptr;  // null when nothing can be kept
    gulong withdrawn_handler = 0;
    bool answered = false;

    ~Prompt() {
        if (withdrawn_handler != 0) {
            g_signal_handler_disconnect(request.get(), withdrawn_handler);
        }
    }
};

std::string explanation(WebKitAuthenticationRequest* request) {
    const bool proxy = webkit_authentication_request_is_for_proxy(request) != FALSE;
    std::string text = proxy ? "The proxy asks for a user name and password before it lets the "
                               "connection through."
                             : "The server asks for a user name and password before it shows "
                               "its page.";
    if (webkit_authentication_request_is_retry(request) != FALSE) {
        text = "The user name or password was not accepted. " + text;
    }
    return text;
}

void answer(Prompt& prompt, int response) {
    if (prompt.answered) {
        return;
    }
    prompt.answered = true;
    if (response == GTK_RESPONSE_ACCEPT) {
        const bool keep = prompt.remember != nullptr &&
                          gtk_check_button_get_active(GTK_CHECK_BUTTON(prompt.remember)) != FALSE;
        WebKitCredential* credential =
            webkit_credential_new(gtk_editable_get_text(GTK_EDITABLE(prompt.user)),
                                  gtk_editable_get_text(GTK_EDITABLE(prompt.password)),
                                  keep ? WEBKIT_CREDENTIAL_PERSISTENCE_PERMANENT
                                       : WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
        webkit_authentication_request_authenticate(prompt.request.get(), credential);
        webkit_credential_free(credential);
    } else {
        prompt.declined(prompt.request.get());
    }
    gtk_window_destroy(GTK_WINDOW(prompt.dialog));
}

GtkWidget* labelled_row(GtkGrid* grid, int row, const char* mnemonic, GtkWidget* entry) {
    GtkWidget* label = gtk_label_new_with_mnemonic(mnemonic);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
    gtk_widget_set_halign(label, GTK_ALIGN_END);
    gtk_widget_set_hexpand(entry, TRUE);
    gtk_grid_attach(grid, label, 0, row, 1, 1);
    gtk_grid_attach(grid, entry, 1, row, 1, 1);
    return entry;
}

}  // namespace

void ask_sign_in(WebKitWebView* view, WebKitAuthenticationRequest* request,
                 std::function<void(WebKitAuthenticationRequest*)> declined) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        "Sign in", GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
        GTK_RESPONSE_CANCEL, "_Sign In", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_widget_set_name(dialog, "sign-in");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);

    auto owned = std::make_unique<Prompt>();
    Prompt* prompt = owned.get();
    prompt->request = hold(request);
    prompt->declined = std::move(declined);
    prompt->dialog = dialog;

    GtkWidget* content = GTK_WIDGET(padded_content(GTK_DIALOG(dialog)));
    // The host comes from the address the user gave, never from the server's
    // own words (its realm), which could claim to be anyone.
    GtkWidget* heading = gtk_label_new(("Sign in to " + asking_server(request)).c_str());
    gtk_widget_add_css_class(heading, "title-3");
    gtk_widget_set_halign(heading, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(content), heading);
    GtkWidget* words = gtk_label_new(explanation(request).c_str());
    gtk_label_set_wrap(GTK_LABEL(words), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(words), 44);
    gtk_label_set_xalign(GTK_LABEL(words), 0);
    gtk_box_append(GTK_BOX(content), words);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    prompt->user = labelled_row(GTK_GRID(grid), 0, "_User name", gtk_entry_new());
    gtk_widget_set_name(prompt->user, "sign-in-user");
    prompt->password = labelled_row(GTK_GRID(grid), 1, "_Password", gtk_password_entry_new());
    gtk_widget_set_name(prompt->password, "sign-in-password");
    gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(prompt->password), TRUE);
    gtk_entry_set_activates_default(GTK_ENTRY(prompt->user), TRUE);
    g_object_set(prompt->password, "activates-default", TRUE, nullptr);
    if (webkit_authentication_request_can_save_credentials(request) != FALSE) {
        prompt->remember = gtk_check_button_new_with_mnemonic("_Remember the password");
        gtk_grid_attach(GTK_GRID(grid), prompt->remember, 1, 2, 1, 1);
    }
    gtk_box_append(GTK_BOX(content), grid);
    if (WebKitCredential* kept = webkit_authentication_request_get_proposed_credential(request)) {
        gtk_editable_set_text(GTK_EDITABLE(prompt->user), webkit_credential_get_username(kept));
        if (webkit_credential_has_password(kept) != FALSE) {
            gtk_editable_set_text(GTK_EDITABLE(prompt->password),
                                  webkit_credential_get_password(kept));
            if (prompt->remember != nullptr) {
                gtk_check_button_set_active(GTK_CHECK_BUTTON(prompt->remember), TRUE);
            }
        }
        webkit_credential_free(kept);
    }
    gtk_widget_grab_focus(gtk_editable_get_text(GTK_EDITABLE(prompt->user))[0] == '\0'
                              ? prompt->user
                              : prompt->password);

    // The engine withdraws the question when the view goes elsewhere.
    prompt->withdrawn_handler = connect_signal(
        request, "cancelled",
        +[](WebKitAuthenticationRequest* /*withdrawn*/, Prompt* p) {
            p->answered = true;
            gtk_window_destroy(GTK_WINDOW(p->dialog));
        },
        prompt);
    // Escape and the window's close button end in a response too.
    connect_signal(
        GTK_DIALOG(dialog), "response",
        +[](GtkDialog* /*shown*/, int response, Prompt* p) { answer(*p, response); },
        std::move(owned));
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace quillora::platform
