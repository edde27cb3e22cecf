#include "platform/gtk_script_dialogs.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "app/dialog_guard.h"
#include "bridge/url_origin.h"
#include "platform/glib_signals.h"
#include "platform/gtk_dialog_layout.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

constexpr StateSlot<DialogGuard> kGuard("quillora-dialog-guard");

struct Shown {
    WebKitScriptDialog* dialog = nullptr;  // one reference of ours
    DialogGuard* guard = nullptr;          // on the view, which outlives the window's dialogs
    GtkWidget* entry = nullptr;            // for prompt()
    GtkWidget* stop = nullptr;             // the offer, when made

    ~Shown() { webkit_script_dialog_unref(dialog); }
};

// As Cancel answers it; a page whose dialogs were stopped can still be left.
void answer_unseen(WebKitScriptDialog* dialog) {
    if (webkit_script_dialog_get_dialog_type(dialog) ==
        WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    } else if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    }
    // The answer waits for the loop's next turn: a dialog closed while the
    // engine still emits it leaves the engine releasing one that is gone.
    run_when_idle(
        +[](WebKitScriptDialog* held) {
            webkit_script_dialog_close(held);
            webkit_script_dialog_unref(held);
        },
        webkit_script_dialog_ref(dialog));
}

void answer(Shown& shown, bool accepted) {
    WebKitScriptDialog* dialog = shown.dialog;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, accepted ? TRUE : FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            // Without a text set, prompt() gives null, as Cancel should.
            if (accepted) {
                webkit_script_dialog_prompt_set_text(
                    dialog, gtk_editable_get_text(GTK_EDITABLE(shown.entry)));
            }
            break;
    }
    if (shown.stop != nullptr && gtk_check_button_get_active(GTK_CHECK_BUTTON(shown.stop))) {
        shown.guard->stop();
    }
    shown.guard->closed(g_get_monotonic_time());
    webkit_script_dialog_close(dialog);
}

std::string host_of(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    const auto origin = uri != nullptr ? parse_url_origin(uri) : std::nullopt;
    return origin ? origin->host : "This page";
}

void add_message(GtkBox* content, const char* message) {
    if (message == nullptr || *message == '\0') {
        return;
    }
    GtkWidget* words = gtk_label_new(message);
    gtk_label_set_wrap(GTK_LABEL(words), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(words), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(words), 60);
    gtk_label_set_xalign(GTK_LABEL(words), 0);
    // A page's message can be as long as it likes; the buttons stay in reach.
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 320);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), words);
    gtk_box_append(content, scroller);
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, DialogGuard* guard) {
    const DialogGuard::Decision decision = guard->opening(g_get_monotonic_time());
    if (decision == DialogGuard::Decision::Answer) {
        answer_unseen(dialog);
        return TRUE;
    }
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    GtkWidget* window = gtk_dialog_new_with_buttons(
        leaving ? "Leave this page?" : (host_of(view) + " says").c_str(),
        GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), nullptr,
        nullptr);
    gtk_widget_set_name(window, "page-dialog");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
        gtk_dialog_add_button(GTK_DIALOG(window), leaving ? "_Stay" : "_Cancel",
                              GTK_RESPONSE_CANCEL);
    }
    gtk_dialog_add_button(GTK_DIALOG(window), leaving ? "_Leave" : "_OK", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);

    auto owned = std::make_unique<Shown>();
    Shown* shown = owned.get();
    shown->dialog = webkit_script_dialog_ref(dialog);
    shown->guard = guard;

    GtkBox* content = padded_content(GTK_DIALOG(window));
    GtkWidget* heading = gtk_label_new(
        leaving ? "This page asks whether you want to leave it. What you changed on it may be lost."
                : ("The page at " + host_of(view) + " says:").c_str());
    gtk_label_set_wrap(GTK_LABEL(heading), TRUE);
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_box_append(content, heading);
    // A leave-page question's own words are the page's, and browsers show none.
    if (!leaving) {
        add_message(content, webkit_script_dialog_get_message(dialog));
    }
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        shown->entry = gtk_entry_new();
        gtk_widget_set_name(shown->entry, "page-dialog-entry");
        gtk_editable_set_text(GTK_EDITABLE(shown->entry),
                              webkit_script_dialog_prompt_get_default_text(dialog));
        gtk_entry_set_activates_default(GTK_ENTRY(shown->entry), TRUE);
        gtk_box_append(content, shown->entry);
    }
    if (decision == DialogGuard::Decision::ShowWithOffer) {
        shown->stop = gtk_check_button_new_with_mnemonic(
            "_Don't let this page open more dialogs until it loads again");
        gtk_widget_set_name(shown->stop, "page-dialog-stop");
        gtk_box_append(content, shown->stop);
    }
    // Return answers OK, or takes the typed text; nothing else is in the way.
    gtk_widget_grab_focus(shown->entry != nullptr ? shown->entry
                                                  : gtk_dialog_get_widget_for_response(
                                                        GTK_DIALOG(window), GTK_RESPONSE_ACCEPT));
    // Escape and the window's close button answer as Cancel.
    connect_signal(
        GTK_DIALOG(window), "response",
        +[](GtkDialog* answered, int response, Shown* s) {
            answer(*s, response == GTK_RESPONSE_ACCEPT);
            gtk_window_destroy(GTK_WINDOW(answered));
        },
        std::move(owned));
    gtk_window_present(GTK_WINDOW(window));
    return TRUE;
}

}  // namespace

void show_script_dialogs(WebKitWebView* view) {
    DialogGuard* guard = &kGuard.attach(view, std::make_unique<DialogGuard>());
    connect_signal(view, "script-dialog", on_script_dialog, guard);
}

void count_dialogs_anew(WebKitWebView* view) {
    if (DialogGuard* guard = kGuard.of(view)) {
        guard->page_loaded();
    }
}

}  // namespace quillora::platform
