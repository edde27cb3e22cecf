#include "platform/gtk_pending_keys.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <utility>

#include "app/pending_keys.h"
#include "generated/app/pending_keys_script.h"
#include "platform/glib_signals.h"
#include "platform/gtk_user_scripts.h"
#include "platform/owned.h"

namespace quillora::platform {
namespace {

constexpr const char* kWorld = "quillora-input";
constexpr const char* kAwait =
    "return typeof pendingKeysHandled === 'function' ? await pendingKeysHandled(count) : -1;";

// The X keysyms app/pending_keys.cpp names are GDK's key values.
static_assert(GDK_KEY_Shift_L == 0xffe1 && GDK_KEY_Super_R == 0xffec &&
              GDK_KEY_ISO_Level3_Shift == 0xfe03 && GDK_KEY_Num_Lock == 0xff7f);

// Counted as the keys reach the view.
constexpr StateSlot<PendingKeys> kPendingKeys("quillora-pending-keys");

struct Wait {
    std::function<void()> then;
    Owned<GCancellable> cancellable = adopt(g_cancellable_new());
    OwnedTimer limit;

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
    const AsyncReply reply = reply_once([wait](GObject* source, GAsyncResult* result) {
        GError* error_out = nullptr;
        const Owned<JSCValue> value = adopt(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error_out));
        const Owned<GError> error = adopt(error_out);
        // Reached, stalled, or no answer at all (the page went): nothing more to
        // wait for.
        wait->finish();
    });
    webkit_web_view_call_async_javascript_function(view, kAwait, -1, arguments.get(), kWorld,
                                                   nullptr, wait->cancellable.get(), reply.callback,
                                                   reply.data);
}

}  // namespace

void watch_pending_keys(WebKitWebView* view) {
    PendingKeys* sent = &kPendingKeys.attach(view, std::make_unique<PendingKeys>());
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    connect_signal(
        GTK_EVENT_CONTROLLER_KEY(keys), "key-pressed",
        +[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
            PendingKeys* pending) -> gboolean {
            pending->passed_on(keyval);
            return FALSE;
        },
        sent);
    connect_signal(
        GTK_EVENT_CONTROLLER_KEY(keys), "key-released",
        +[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, PendingKeys* pending) {
            pending->passed_on(keyval);
        },
        sent);
    gtk_widget_add_controller(GTK_WIDGET(view), keys);
    add_user_script(webkit_web_view_get_user_content_manager(view),
                    render_pending_keys_script(embedded::kPendingKeysScript), kWorld);
}

void forget_the_last_pages_keys(WebKitWebView* view) {
    if (PendingKeys* sent = kPendingKeys.of(view)) {
        sent->new_page();
    }
}

void after_pending_keys(WebKitWebView* view, std::function<void()> then,
                        const std::function<void()>& on_wait) {
    // Nothing typed into this page: nothing to wait for. A page kept busy (one
    // that floods the program with messages) would not answer within the second.
    const PendingKeys* sent = kPendingKeys.of(view);
    if (sent == nullptr || sent->count() == 0) {
        then();
        return;
    }
    on_wait();
    auto wait = std::make_shared<Wait>();
    wait->then = std::move(then);
    // The wait holds its time limit, and lives until the page's answer, which
    // comes even when cancelled.
    wait->limit.once_after(
        kPendingKeysLimitMs, +[](Wait* w) { w->finish(); }, wait.get());
    ask(view, sent->count(), wait);
}

}  // namespace quillora::platform
