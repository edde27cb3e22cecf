#include "platform/gtk_pending_input.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <utility>

#include "generated/app/key_count_script.h"
#include "platform/gtk_user_scripts.h"
#include "platform/owned.h"

namespace quillora::platform {
namespace {

constexpr const char* kWorld = "quillora-input";
constexpr const char* kAwait =
    "return typeof keysHandledReach === 'function' ? await keysHandledReach(count) : -1;";
// Longer than a page that handles keys at all takes; a page that hangs does
// not hold the quit up for longer.
constexpr guint kLimitMs = 1000;

// The key events the view has passed on towards the page shown now: counted as
// they reach the view, from zero at each new document, as the page counts them.
struct KeysSent {
    double count = 0;
};
constexpr StateSlot<KeysSent> kKeysSent("quillora-keys-sent");

// Modifier keys are left out on both sides: the Ctrl of the Ctrl+Q that quits
// reaches the page too, and is no typing to wait for.
void note_key(GtkEventController* controller, gpointer data) {
    GdkEvent* event = gtk_event_controller_get_current_event(controller);
    if (event != nullptr && gdk_key_event_is_modifier(event) == 0) {
        static_cast<KeysSent*>(data)->count += 1;
    }
}

struct Wait {
    std::function<void()> then;
    Owned<GCancellable> cancellable = adopt(g_cancellable_new());
    OwnedSource limit;

    void finish() {
        if (!then) {
            return;
        }
        limit.reset();
        g_cancellable_cancel(cancellable.get());
        std::exchange(then, nullptr)();
    }
};

// One question that the page answers once it has handled `count` keys, or once
// its count stops moving: asking again and again would put work between the
// keys the page still has to handle.
void ask(WebKitWebView* view, double count, const std::shared_ptr<Wait>& wait) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "count", "d", count);
    // The engine reads the arguments without taking them over.
    const Owned<GVariant> arguments = adopt(g_variant_ref_sink(g_variant_dict_end(&dict)));
    webkit_web_view_call_async_javascript_function(
        view, kAwait, -1, arguments.get(), kWorld, nullptr, wait->cancellable.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::shared_ptr<Wait>> held(
                static_cast<std::shared_ptr<Wait>*>(data));
            GError* error_out = nullptr;
            const Owned<JSCValue> value =
                adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error_out));
            const Owned<GError> error = adopt(error_out);
            // Reached, stalled, or no answer at all (the page went): nothing
            // more to wait for.
            (*held)->finish();
        },
        new std::shared_ptr<Wait>(wait));
}

}  // namespace

void count_handled_keys(WebKitWebView* view) {
    KeysSent* sent = &kKeysSent.attach(view, std::make_unique<KeysSent>());
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey* c, guint, guint, GdkModifierType,
                                    gpointer data) -> gboolean {
                         note_key(GTK_EVENT_CONTROLLER(c), data);
                         return FALSE;
                     }),
                     sent);
    g_signal_connect(keys, "key-released",
                     G_CALLBACK(+[](GtkEventControllerKey* c, guint, guint, GdkModifierType,
                                    gpointer data) { note_key(GTK_EVENT_CONTROLLER(c), data); }),
                     sent);
    gtk_widget_add_controller(GTK_WIDGET(view), keys);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_COMMITTED) {
                             static_cast<KeysSent*>(data)->count = 0;
                         }
                     }),
                     sent);
    add_user_script(webkit_web_view_get_user_content_manager(view), embedded::kKeyCountScript,
                    kWorld);
}

void after_pending_input(WebKitWebView* view, std::function<void()> then,
                         const std::function<void()>& on_wait) {
    // Nothing typed into this page: nothing to wait for. A page kept busy (one
    // that floods the program with messages) would not answer within the second.
    const KeysSent* sent = kKeysSent.of(view);
    if (sent == nullptr || sent->count == 0) {
        then();
        return;
    }
    on_wait();
    auto wait = std::make_shared<Wait>();
    wait->then = std::move(then);
    wait->limit.reset(g_timeout_add_full(
        G_PRIORITY_DEFAULT, kLimitMs,
        +[](gpointer data) -> gboolean {
            auto& w = **static_cast<std::shared_ptr<Wait>*>(data);
            w.limit.forget();
            w.finish();
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Wait>(wait),
        +[](gpointer data) { delete static_cast<std::shared_ptr<Wait>*>(data); }));
    ask(view, sent->count, wait);
}

}  // namespace quillora::platform
