/*
 * Answers a server's request for a client certificate on a web view. A certificate chosen earlier
 * for the same host and port is sent at once; otherwise a shared Choice carries the request
 * through a chain of dialogs: the offer, then the user's store or a file, then perhaps a password,
 * with failures leading back to the offer. The data of the open dialog keeps the Choice alive, and
 * its answered flag stops the chain once the request is answered or withdrawn. Certificates
 * chosen, refusals and the open store are kept on the view.
 */
#include "platform/gtk_client_certificate.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/glib_signals.h"
#include "platform/gtk_dialog_layout.h"
#include "platform/nss_certificate_store.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

// The certificates the user chose in this run, by the host and port that asked,
// and the hosts that turned down the one chosen. The engine is told to keep
// none itself: it would give a turned-down one again without asking.
struct Chosen {
    std::map<std::string, Owned<GTlsCertificate>> by_host;
    // Keys that forget_refused_client_certificate took out of by_host; the next dialog for such a
    // key explains the refusal.
    std::set<std::string> refused;
    // Open from the first request on, so that it is unlocked once a run.
    std::unique_ptr<SharedCertificateStore> store;
};
constexpr StateSlot<Chosen> kChosen("quillora-client-certificates");

// Port 0 counts as 443, so a host asked about with 0 and with 443 gives the same "host:443" and
// shares one choice.
std::string key_of(const std::string& host, unsigned port) {
    return host + ":" + std::to_string(port == 0 ? 443 : port);
}

// Makes the state on first use; the view owns it from then on, so the reference is good only as
// long as the view.
Chosen& chosen_of(WebKitWebView* view) {
    Chosen* chosen = kChosen.of(view);
    return chosen != nullptr ? *chosen : kChosen.attach(view, std::make_unique<Chosen>());
}

std::string key_of(WebKitAuthenticationRequest* request) {
    return key_of(webkit_authentication_request_get_host(request),
                  webkit_authentication_request_get_port(request));
}

// One request being answered, through the dialogs it takes.
struct Choice : std::enable_shared_from_this<Choice> {
    // Held because the answer is given from a dialog's handler, after
    // answer_client_certificate_request has returned.
    Owned<WebKitAuthenticationRequest> request;
    WebKitWebView* view = nullptr;  // outlives the window's dialogs
    std::string host;
    std::string key;                          // of host and port
    // Set just before going back to the offer, which puts it in front of its text and clears it
    // once the user responds.
    std::string problem;                      // why the last try did not do, shown on the offer
    GtkWidget* shown = nullptr;               // the dialog on show, if any
    GtkFileChooserNative* chooser = nullptr;  // while on show; it owns itself
    SharedCertificateStore* store = nullptr;  // the view's; null without one
    // The offer's rows follow this order, and use_stored takes a row's number as the index, so the
    // list must not change while a choice is under way.
    std::vector<StoredCertificate> stored;    // the store's, offered first
    gulong withdrawn_handler = 0;
    // Also set when the request is withdrawn; the dialog handlers check it before they open
    // anything further.
    bool answered = false;

    // The "cancelled" handler gets a bare pointer to this object, so it is disconnected here in
    // case the request lives on elsewhere. Zero means it was never connected.
    ~Choice() {
        if (withdrawn_handler != 0) {
            g_signal_handler_disconnect(request.get(), withdrawn_handler);
        }
    }
};

// Declared ahead because the steps below return to it when something fails or is cancelled.
void offer(std::shared_ptr<Choice> choice);

GtkWindow* window_of(WebKitWebView* view) {
    // The type check is also false for null, so a view that is in no window gives null and the
    // dialog has no parent.
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

void close_shown(Choice& choice) {
    if (choice.shown != nullptr) {
        // The field is emptied before the window goes, since destroying it frees the handler's
        // data and with that a reference to the choice. The caller must hold one of its own.
        GtkWidget* shown = std::exchange(choice.shown, nullptr);
        gtk_window_destroy(GTK_WINDOW(shown));
    }
}

// Gives the engine the answer at the end of the dialogs, at most once per request. A null
// certificate means going on without one; that is not remembered, so a later request asks again. A
// real one is first kept for the host and port, so that later requests there need no dialog.
void finish(Choice& choice, GTlsCertificate* certificate) {
    if (choice.answered) {
        return;
    }
    choice.answered = true;
    if (certificate == nullptr) {
        webkit_authentication_request_authenticate(choice.request.get(), nullptr);
        return;
    }
    // Takes a reference of its own; load and use_stored still release theirs after this call.
    chosen_of(choice.view).by_host[choice.key] = hold(certificate);
    WebKitCredential* credential =
        webkit_credential_new_for_certificate(certificate, WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
    webkit_authentication_request_authenticate(choice.request.get(), credential);
    webkit_credential_free(credential);
}

// Loads the file the user chose; a PKCS #12 file first asks for its password.
void load(std::shared_ptr<Choice> choice, const std::string& path, const char* password) {
    GError* error = nullptr;
    // A null password means that none was asked for; an empty one typed by the user is still
    // passed on as a password.
    GTlsCertificate* certificate =
        password != nullptr
            ? g_tls_certificate_new_from_file_with_password(path.c_str(), password, &error)
            : g_tls_certificate_new_from_file(path.c_str(), &error);
    if (certificate == nullptr) {
        // The way back is the offer and not the password dialog, so after a mistyped password the
        // user chooses the file again.
        choice->problem = std::string("That file could not be used: ") +
                          (error != nullptr ? error->message : "unknown error") + ".";
        g_clear_error(&error);
        offer(std::move(choice));
        return;
    }
    finish(*choice, certificate);
    g_object_unref(certificate);
}

// Goes by the ending of the name alone, without opening the file: "me.p12" leads to the password
// dialog, "me.pem" is loaded directly.
bool is_pkcs12(const std::string& path) {
    const auto ends = [&](const char* tail) {
        return g_str_has_suffix(path.c_str(), tail) != FALSE;
    };
    return ends(".p12") || ends(".P12") || ends(".pfx") || ends(".PFX");
}

using Typed = std::function<void(std::shared_ptr<Choice>, const std::string&)>;

// Asks for a password; Cancel goes back to the offer.
void ask_password(std::shared_ptr<Choice> choice, const std::string& prompt, Typed then) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        "Certificate password", window_of(choice->view),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_widget_set_name(dialog, "client-certificate-password");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkBox* content = padded_content(GTK_DIALOG(dialog));
    GtkWidget* words = gtk_label_new(prompt.c_str());
    gtk_label_set_wrap(GTK_LABEL(words), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(words), 50);
    gtk_label_set_xalign(GTK_LABEL(words), 0);
    gtk_box_append(content, words);
    GtkWidget* password = gtk_password_entry_new();
    gtk_widget_set_name(password, "client-certificate-password-entry");
    gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(password), TRUE);
    // Return in the entry then gives the dialog's default response, which is set to "_Open" above.
    g_object_set(password, "activates-default", TRUE, nullptr);
    gtk_box_append(content, password);
    gtk_widget_grab_focus(password);
    // Lets a withdrawn request close this dialog through close_shown.
    choice->shown = dialog;

    // Owned by the signal connection, so it keeps the choice alive while the dialog is open and is
    // freed with it.
    struct Asked {
        std::shared_ptr<Choice> choice;
        Typed then;
        GtkWidget* password;
    };
    connect_signal(
        GTK_DIALOG(dialog), "response",
        +[](GtkDialog* answered, int response, Asked* a) {
            // The text, the choice and the next step are copied out first, because destroying the
            // dialog takes the entry and `a` with it.
            const std::string typed = gtk_editable_get_text(GTK_EDITABLE(a->password));
            std::shared_ptr<Choice> c = a->choice;
            const Typed next = a->then;
            c->shown = nullptr;
            gtk_window_destroy(GTK_WINDOW(answered));  // frees `a`
            if (c->answered) {
                return;
            }
            // Closing the window gives a response other than accept, so it leads back to the offer
            // just as Cancel does.
            if (response == GTK_RESPONSE_ACCEPT) {
                next(c, typed);
            } else {
                offer(c);
            }
        },
        std::make_unique<Asked>(Asked{std::move(choice), std::move(then), password}));
    gtk_window_present(GTK_WINDOW(dialog));
}

void ask_file_password(std::shared_ptr<Choice> choice, const std::string& path) {
    gchar* name = g_path_get_basename(path.c_str());
    const std::string prompt = std::string("The password that protects ") + name + ":";
    g_free(name);
    // The next step captures a copy of the path, as the caller's string may be gone by the time
    // the user answers.
    ask_password(std::move(choice), prompt,
                 [path](std::shared_ptr<Choice> c, const std::string& typed) {
                     load(std::move(c), path, typed.c_str());
                 });
}

// Takes the store's certificate out to the engine, unlocking the store first
// when a password protects it.
void use_stored(std::shared_ptr<Choice> choice, std::size_t index) {
    // The store is not null here, since the index comes from a list that only an open store fills.
    // After a successful unlock the function runs again with the same index; a wrong password goes
    // back to the offer with a message.
    if (choice->store->locked()) {
        ask_password(std::move(choice),
                     "The password of your certificate store, the one the desktop's browsers "
                     "share:",
                     [index](std::shared_ptr<Choice> c, const std::string& typed) {
                         if (!c->store->unlock(typed)) {
                             c->problem = "That password did not unlock your certificate store.";
                             offer(std::move(c));
                             return;
                         }
                         use_stored(std::move(c), index);
                     });
        return;
    }
    std::string problem;
    // The index is the row's number in the offer: the third row gives 2 and so stored[2].
    GTlsCertificate* certificate =
        choice->store->tls_certificate(choice->stored.at(index), problem);
    if (certificate == nullptr) {
        choice->problem = problem;
        offer(std::move(choice));
        return;
    }
    finish(*choice, certificate);
    g_object_unref(certificate);
}

void choose_file(std::shared_ptr<Choice> choice) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Choose a certificate", window_of(choice->view),
                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Certificates (PKCS #12, PEM)");
    // Patterns are matched by case on Linux, hence the upper-case spellings beside the lower-case
    // ones.
    for (const char* pattern : {"*.p12", "*.pfx", "*.pem", "*.crt", "*.P12", "*.PFX", "*.PEM"}) {
        gtk_file_filter_add_pattern(filter, pattern);
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    g_object_unref(filter);
    // A native chooser is not a widget, so it cannot go in `shown`; a withdrawal has to hide and
    // release it separately.
    choice->chooser = chooser;
    connect_signal(
        GTK_NATIVE_DIALOG(chooser), "response",
        +[](GtkNativeDialog* dialog, int response, std::shared_ptr<Choice>* held) {
            // This copy keeps the choice alive after the connection's own reference is freed
            // below.
            std::shared_ptr<Choice> c = *held;
            std::string path;
            if (response == GTK_RESPONSE_ACCEPT) {
                GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
                if (file != nullptr) {
                    char* local = g_file_get_path(file);
                    // A file without a local path gives null here; the path then stays empty and
                    // the user is back at the offer, as after Cancel.
                    path = local != nullptr ? local : "";
                    g_free(local);
                    g_object_unref(file);
                }
            }
            // Emptied before the release, so that the "cancelled" handler cannot release the
            // chooser a second time.
            c->chooser = nullptr;
            gtk_native_dialog_destroy(dialog);
            g_object_unref(dialog);  // frees `held`
            if (c->answered) {
                return;
            }
            if (path.empty()) {
                offer(c);
            } else if (is_pkcs12(path)) {
                ask_file_password(c, path);
            } else {
                load(c, path, nullptr);
            }
        },
        std::make_unique<std::shared_ptr<Choice>>(std::move(choice)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// The file button's response when certificates are listed as well. GTK's own response numbers are
// negative, so a positive one cannot clash with them.
constexpr int kChooseFile = 1;

GtkWidget* row_for(const StoredCertificate& stored) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_set_margin_start(box, 8);
    gtk_widget_set_margin_end(box, 8);
    gtk_widget_set_margin_top(box, 6);
    gtk_widget_set_margin_bottom(box, 6);
    GtkWidget* name = gtk_label_new(stored.name.c_str());
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    gtk_widget_add_css_class(name, "heading");
    gtk_box_append(GTK_BOX(box), name);
    // An issuer that is missing or the same as the name is taken as self-made: "laptop" issued by
    // "laptop" reads "Made by its owner", while "laptop" issued by "Home CA" reads "Issued by Home
    // CA".
    std::string about = stored.issuer.empty() || stored.issuer == stored.name
                            ? "Made by its owner"
                            : "Issued by " + stored.issuer;
    if (!stored.valid_until.empty()) {
        about += ", valid until " + stored.valid_until;
    }
    GtkWidget* details = gtk_label_new(about.c_str());
    gtk_label_set_xalign(GTK_LABEL(details), 0);
    gtk_widget_add_css_class(details, "dim-label");
    gtk_box_append(GTK_BOX(box), details);
    return box;
}

// What the server asks, and the ways on: one of the certificates in the
// user's store, a file, or none.
void offer(std::shared_ptr<Choice> choice) {
    // Decides what accept means. With stored certificates it uses the selected row, and the file
    // button gets kChooseFile; without them the file button itself is accept, so the default
    // button exists in both forms.
    const bool listed = !choice->stored.empty();
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        "Certificate needed", window_of(choice->view),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        "Continue _Without", GTK_RESPONSE_CANCEL, "_Choose a File…",
        listed ? kChooseFile : GTK_RESPONSE_ACCEPT, nullptr);
    if (listed) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "_Use This Certificate", GTK_RESPONSE_ACCEPT);
    }
    gtk_widget_set_name(dialog, "client-certificate");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    GtkBox* content = padded_content(GTK_DIALOG(dialog));
    std::string text = "The server at " + choice->host +
                       (listed ? " asks for a certificate that identifies you. Choose one of "
                                 "yours, or the certificate file you were given for it (PKCS #12, "
                                 "or PEM with its key), or continue without one."
                               : " asks for a certificate that identifies you. Choose the "
                                 "certificate file you were given for it (PKCS #12, or PEM with "
                                 "its key), or continue without one.");
    if (!choice->problem.empty()) {
        text = choice->problem + " " + text;
    }
    GtkWidget* words = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(words), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(words), 50);
    gtk_label_set_xalign(GTK_LABEL(words), 0);
    gtk_box_append(content, words);
    // Focus goes to the default button unless there is a list, whose first row takes it below.
    GtkWidget* focus = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkListBox* list = nullptr;
    if (listed) {
        list = GTK_LIST_BOX(gtk_list_box_new());
        gtk_widget_set_name(GTK_WIDGET(list), "client-certificate-list");
        gtk_widget_add_css_class(GTK_WIDGET(list), "boxed-list");
        // In browse mode the user can move the selection but not clear it, and the first row is
        // selected below, so accept finds a row to use.
        gtk_list_box_set_selection_mode(list, GTK_SELECTION_BROWSE);
        for (const StoredCertificate& stored : choice->stored) {
            gtk_list_box_append(list, row_for(stored));
        }
        GtkListBoxRow* first = gtk_list_box_get_row_at_index(list, 0);
        gtk_list_box_select_row(list, first);
        gtk_box_append(content, GTK_WIDGET(list));
        // Return on a row uses it, as the default button would.
        g_signal_connect_swapped(
            list, "row-activated",
            G_CALLBACK(+[](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); }), dialog);
        focus = GTK_WIDGET(first);
    }
    gtk_widget_grab_focus(focus);
    choice->shown = dialog;

    struct Offered {
        std::shared_ptr<Choice> choice;
        GtkListBox* list;  // null when the store offers nothing
    };
    connect_signal(
        GTK_DIALOG(dialog), "response",
        +[](GtkDialog* answered, int response, Offered* o) {
            std::shared_ptr<Choice> c = o->choice;
            // Stays -1 when there is no list or no selected row. The row is read before the window
            // is destroyed, as the list goes with it.
            int index = -1;
            if (o->list != nullptr) {
                GtkListBoxRow* row = gtk_list_box_get_selected_row(o->list);
                index = row != nullptr ? gtk_list_box_row_get_index(row) : -1;
            }
            c->shown = nullptr;
            gtk_window_destroy(GTK_WINDOW(answered));  // frees `o`
            if (c->answered) {
                return;
            }
            // The user has seen this message; if the offer returns, it shows only what went wrong
            // since.
            c->problem.clear();
            // Accept with row 0 or later takes that certificate from the store; accept with -1, as
            // in an offer without a list, opens the file chooser. Other responses, closing the
            // window among them, continue without a certificate.
            if (response == GTK_RESPONSE_ACCEPT && index >= 0) {
                use_stored(c, static_cast<std::size_t>(index));
            } else if (response == GTK_RESPONSE_ACCEPT || response == kChooseFile) {
                choose_file(c);
            } else {
                finish(*c, nullptr);
            }
        },
        std::make_unique<Offered>(Offered{std::move(choice), list}));
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

void answer_client_certificate_request(WebKitWebView* view, WebKitAuthenticationRequest* request) {
    const std::string key = key_of(request);
    Chosen& chosen = chosen_of(view);
    const bool retry = webkit_authentication_request_is_retry(request) != FALSE;
    // A retry means that the credential given before was not accepted, so the kept certificate is
    // not sent again and the user is asked instead.
    if (const auto kept = chosen.by_host.find(key); kept != chosen.by_host.end() && !retry) {
        WebKitCredential* credential = webkit_credential_new_for_certificate(
            kept->second.get(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
        webkit_authentication_request_authenticate(request, credential);
        webkit_credential_free(credential);
        return;
    }
    auto choice = std::make_shared<Choice>();
    choice->request = hold(request);
    choice->view = view;
    choice->host = asking_server(request);
    choice->key = key;
    // Opened only once a dialog is needed. A store that could not be opened leaves null, so the
    // next request that needs a dialog tries again.
    if (chosen.store == nullptr) {
        chosen.store = SharedCertificateStore::open(SharedCertificateStore::users_folder());
    }
    choice->store = chosen.store.get();
    if (choice->store != nullptr) {
        choice->stored = choice->store->client_certificates();
    }
    // A refusal shows up either as a retry or as the mark left by
    // forget_refused_client_certificate. Erasing tests for the mark and removes it in one step, so
    // it explains one dialog and not every later one.
    if (retry || chosen.refused.erase(key) != 0) {
        chosen.by_host.erase(key);
        choice->problem = "The server did not accept the certificate chosen before.";
    }
    // The engine withdraws the question when the view goes elsewhere.
    choice->withdrawn_handler = connect_signal(
        request, "cancelled",
        +[](WebKitAuthenticationRequest* /*withdrawn*/, Choice* c) {
            // Closing what is on show lets go of the choice.
            const std::shared_ptr<Choice> keep = c->shared_from_this();
            // Set before anything is closed, so that a handler that still runs ends there instead
            // of opening the next dialog.
            keep->answered = true;
            if (GtkFileChooserNative* chooser = std::exchange(keep->chooser, nullptr)) {
                // The chooser is released here because its response handler will not get to do it;
                // emptying the field first leaves just one of the two to do so.
                gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser));
                g_object_unref(chooser);
            }
            close_shown(*keep);
        },
        choice.get());
    // Comes last, once the withdrawal handler is connected: the pointer is given away here, and
    // from then on the dialog's data keeps the choice alive.
    offer(std::move(choice));
}

}  // namespace quillora::platform

namespace quillora::platform {

// Turns a kept certificate into a refusal mark, so that the next request from that host and port
// asks again and says why. False means that no certificate was kept for them, and nothing changes;
// a view without any state is not given one.
bool forget_refused_client_certificate(WebKitWebView* view, const std::string& host,
                                       unsigned port) {
    Chosen* chosen = kChosen.of(view);
    const std::string key = key_of(host, port);
    if (chosen == nullptr || chosen->by_host.erase(key) == 0) {
        return false;
    }
    chosen->refused.insert(key);
    return true;
}

}  // namespace quillora::platform
