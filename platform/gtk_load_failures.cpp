#include "platform/gtk_load_failures.h"
#include "platform/gtk_certificate_trust.h"
#include "platform/gtk_saved_address.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "app/certificate_trust.h"
#include "app/failure_page.h"
#include "app/invoke_key.h"
#include "bridge/url_origin.h"
#include "content/local_scheme.h"
#include "generated/app/failure_page_template.h"
#include "platform/gtk_user_scripts.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

// The page process may end now and then and is loaded again; this many endings
// within a minute mean it would only end again.
constexpr std::size_t kCrashesBeforeGivingUp = 3;
constexpr gint64 kCrashWindowMicroseconds = gint64{60} * G_USEC_PER_SEC;
// A load that has not answered by then gets the progress bar. The clock starts
// when the view takes the new address, which can be well before the engine
// reports the load as started (a new page process is launched first).
constexpr guint kSignAfterMs = 250;

struct LoadWatch {
    WebKitWebView* view = nullptr;
    GtkWidget* progress = nullptr;
    int timeout_seconds = kConnectTimeoutSeconds;
    OwnedSource sign_timer;
    OwnedSource pulse_timer;
    OwnedSource timeout_timer;
    std::string loading;         // the server address the current load is for
    std::string failed_address;  // while the failure page shows
    std::string token;           // of the failure page on show, made afresh for each
    std::deque<gint64> crashes;
    // The certificate whose failure is on show, when the page offers to trust it.
    Owned<GTlsCertificate> offered;
    std::string offered_host;
    std::string offered_fingerprint;
    // The address loaded again after the network layer cancelled it unasked.
    std::string retried_after_cancel;
    // The host and fingerprint the program already let through for this address,
    // so that a certificate the engine still refuses cannot loop.
    std::string let_through;
    // Where the last navigation the view allowed is going, and how many it has
    // allowed in all, then and when the current load started: a load cancelled
    // with no newer navigation behind it was stopped by the engine, unasked.
    std::string navigation_target;
    std::uint64_t navigations = 0;
    std::uint64_t navigations_at_start = 0;

    void set_offer(GTlsCertificate* certificate, std::string host, std::string fingerprint) {
        clear_offer();
        offered = hold(certificate);
        offered_host = std::move(host);
        offered_fingerprint = std::move(fingerprint);
    }

    void clear_offer() {
        offered.reset();
        offered_host.clear();
        offered_fingerprint.clear();
    }

    void cancel_timers() {
        sign_timer.reset();
        pulse_timer.reset();
        timeout_timer.reset();
    }

    void stop_timers() {
        cancel_timers();
        gtk_widget_set_visible(progress, FALSE);
    }
};

constexpr StateSlot<LoadWatch> kLoadWatch("quillora-load-watch");
constexpr const char* kFailurePageWorld = "quillora-failure";

std::string host_of(const char* uri) {
    const auto origin = uri != nullptr ? parse_url_origin(uri) : std::nullopt;
    return origin ? origin->host : "";
}

bool is_local(const char* uri) {
    return uri != nullptr && std::string_view(uri).starts_with(kLocalOrigin);
}

void show_failure(LoadWatch& watch, LoadFailure failure, const char* uri) {
    watch.stop_timers();
    watch.clear_offer();
    watch.failed_address = failure.address;
    // Sixteen bytes from the kernel's entropy source, as the bridge's key is made.
    watch.token = new_invoke_key();
    failure.token = watch.token;
    if (const auto problem = saved_address_problem()) {
        failure.storage_problem = *problem;
    }
    const std::string page = render_failure_page(embedded::kFailurePageTemplate, failure);
    webkit_web_view_load_alternate_html(watch.view, page.c_str(), uri, nullptr);
}

LoadFailureKind kind_of(const GError* error, bool superseded) {
    // The engine refuses a blocked port or an address no page may be sent to
    // (a file), or cancels a redirect to one without a newer load behind it.
    if (error->domain == WEBKIT_POLICY_ERROR ||
        (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
         !superseded)) {
        return LoadFailureKind::NotAllowed;
    }
    if (error->domain == G_RESOLVER_ERROR) {
        return LoadFailureKind::HostNotFound;
    }
    if (error->domain == G_TLS_ERROR) {
        return LoadFailureKind::ConnectionLost;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
                return LoadFailureKind::Refused;
            case G_IO_ERROR_TIMED_OUT:
                return LoadFailureKind::TimedOut;
            case G_IO_ERROR_HOST_NOT_FOUND:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return LoadFailureKind::HostNotFound;
            case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
            case G_IO_ERROR_PARTIAL_INPUT:
                return LoadFailureKind::ConnectionLost;
            default:
                break;
        }
    }
    return LoadFailureKind::Other;
}

gboolean on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, const char* uri,
                        GError* error, gpointer data) {
    auto& watch = *static_cast<LoadWatch*>(data);
    watch.stop_timers();
    const bool cancelled =
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    const bool superseded = watch.navigations != watch.navigations_at_start;
    if ((cancelled && (superseded || (uri != nullptr && watch.failed_address == uri))) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        // A load a newer one replaced, one whose failure the program shows already
        // (it stopped the load at the time limit), or a response dropped on
        // purpose (an attachment): the current page stays as it is.
        return TRUE;
    }
    // Now and then, on a busy machine, the engine ends a load whose certificate
    // it refuses with the network layer's own "cancelled" instead of reporting
    // the certificate. Nobody asked for that: the load is tried once more, which
    // reports the certificate; a second such ending gets the failure page.
    if (uri != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) &&
        watch.retried_after_cancel != uri) {
        watch.retried_after_cancel = uri;
        webkit_web_view_load_uri(watch.view, uri);
        return TRUE;
    }
    LoadFailure failure;
    failure.kind = kind_of(error, superseded);
    failure.address = uri != nullptr ? uri : "";
    failure.host = host_of(uri);
    failure.engine_message = error->message;
    show_failure(watch, std::move(failure), uri);
    return TRUE;
}

// Lets the engine accept `certificate` for `host` and loads `address` again.
void let_through(LoadWatch& watch, GTlsCertificate* certificate, const std::string& host,
                 const std::string& fingerprint, const std::string& address) {
    watch.let_through = host + " " + fingerprint;
    webkit_network_session_allow_tls_certificate_for_host(
        webkit_web_view_get_network_session(watch.view), certificate, host.c_str());
    webkit_web_view_load_uri(watch.view, address.c_str());
}

gboolean on_tls_errors(WebKitWebView* /*view*/, const char* uri, GTlsCertificate* certificate,
                       GTlsCertificateFlags errors, gpointer data) {
    auto& watch = *static_cast<LoadWatch*>(data);
    const std::string host = host_of(uri);
    const std::string fingerprint = certificate_fingerprint(certificate);
    if (uri != nullptr && !host.empty() && !fingerprint.empty() &&
        is_certificate_trusted(host, fingerprint) &&
        watch.let_through != host + " " + fingerprint) {
        watch.stop_timers();
        let_through(watch, certificate, host, fingerprint, uri);
        return TRUE;
    }
    const bool offer =
        can_offer_trust(static_cast<unsigned>(errors)) && !host.empty() && !fingerprint.empty();
    LoadFailure failure;
    failure.kind = LoadFailureKind::Certificate;
    failure.address = uri != nullptr ? uri : "";
    failure.host = host;
    failure.certificate_problems = certificate_problems(static_cast<unsigned>(errors));
    failure.certificate_fingerprint = fingerprint;
    failure.can_trust = offer;
    show_failure(watch, std::move(failure), uri);
    if (offer) {
        watch.set_offer(certificate, host, fingerprint);
    }
    return TRUE;
}

void start_sign(LoadWatch& watch);

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& watch = *static_cast<LoadWatch*>(data);

    if (event != WEBKIT_LOAD_STARTED) {
        if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
            watch.stop_timers();
        }
        if (event == WEBKIT_LOAD_COMMITTED) {
            watch.retried_after_cancel.clear();
        }
        return;
    }
    // A load the connect page starts is reported while the view still gives the
    // connect page's address; where it goes is the navigation's target (the
    // connect page has no frames whose navigations could be mistaken for it).
    const char* view_uri = webkit_web_view_get_uri(view);
    const char* uri = is_local(view_uri) && !watch.navigation_target.empty()
                          ? watch.navigation_target.c_str()
                          : view_uri;
    if (uri == nullptr || watch.failed_address != uri) {
        watch.failed_address.clear();
        watch.token.clear();
        watch.clear_offer();
    }
    if (is_local(uri)) {
        watch.stop_timers();
        return;
    }
    watch.navigations_at_start = watch.navigations;
    watch.loading = uri;
    // The sign may be on its way already (see the view's address below); the
    // time limit starts now.
    start_sign(watch);
    watch.timeout_timer.reset(g_timeout_add_once(
        static_cast<guint>(watch.timeout_seconds) * 1000,
        +[](gpointer d) {
            auto& w = *static_cast<LoadWatch*>(d);
            w.timeout_timer.forget();
            // The failure page replaces the load that hangs; the engine then
            // reports that load cancelled, which the page's address marks as
            // answered. Stopping it first would not do: a load the engine holds
            // up (a redirect to a file, say) reports no end when stopped.
            LoadFailure failure;
            failure.kind = LoadFailureKind::TimedOut;
            failure.address = w.loading;
            failure.host = host_of(w.loading.c_str());
            show_failure(w, std::move(failure), w.loading.c_str());
        },
        &watch));
}

void start_sign(LoadWatch& watch) {
    if (watch.sign_timer.active() || gtk_widget_get_visible(watch.progress)) {
        return;
    }
    watch.sign_timer.reset(g_timeout_add_once(
        kSignAfterMs,
        +[](gpointer d) {
            auto& w = *static_cast<LoadWatch*>(d);
            w.sign_timer.forget();
            gtk_widget_set_visible(w.progress, TRUE);
            w.pulse_timer.reset(g_timeout_add(
                120,
                +[](gpointer p) -> gboolean {
                    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(static_cast<LoadWatch*>(p)->progress));
                    return G_SOURCE_CONTINUE;
                },
                d));
        },
        &watch));
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return;
    }
    auto& watch = *static_cast<LoadWatch*>(data);
    const gint64 now = g_get_monotonic_time();
    watch.crashes.push_back(now);
    while (!watch.crashes.empty() && now - watch.crashes.front() > kCrashWindowMicroseconds) {
        watch.crashes.pop_front();
    }
    const char* uri = webkit_web_view_get_uri(view);
    if (watch.crashes.size() >= kCrashesBeforeGivingUp && !is_local(uri)) {
        watch.crashes.clear();
        LoadFailure failure;
        failure.kind = LoadFailureKind::Crashed;
        failure.address = uri != nullptr ? uri : "";
        failure.host = host_of(uri);
        show_failure(watch, std::move(failure), uri);
        return;
    }
    webkit_web_view_reload(view);
}

// The program's script on the failure page reports the user's click on "Try
// again" or "Trust this certificate", with the page's token. It counts only
// while that very page shows; trust, only with the certificate it offered.
void on_failure_page_request(WebKitUserContentManager*, JSCValue* value, gpointer v) {
    LoadWatch* w = kLoadWatch.of(v);
    if (w == nullptr || w->token.empty() || !jsc_value_is_string(value)) {
        return;
    }
    const Owned<JSCValue> length = adopt(jsc_value_object_get_property(value, "length"));
    if (!length || !jsc_value_is_number(length.get()) ||
        jsc_value_to_double(length.get()) > static_cast<double>(kMaxFailurePageRequestBytes)) {
        return;
    }
    const Owned<char> text = adopt(jsc_value_to_string(value));
    const auto request = parse_failure_page_request(text ? text.get() : "");
    const char* uri = webkit_web_view_get_uri(w->view);
    if (!request || request->token != w->token || uri == nullptr || w->failed_address != uri) {
        return;
    }
    const std::string address = w->failed_address;
    if (request->action == FailurePageAction::TryAgain) {
        webkit_web_view_load_uri(w->view, address.c_str());
        return;
    }
    if (!w->offered || request->fingerprint != w->offered_fingerprint) {
        return;
    }
    const Owned<GTlsCertificate> certificate = std::move(w->offered);
    const std::string host = w->offered_host;
    const std::string fingerprint = w->offered_fingerprint;
    w->clear_offer();
    trust_certificate(host, fingerprint, certificate.get());
    let_through(*w, certificate.get(), host, fingerprint, address);
}

}  // namespace

void note_navigation(WebKitWebView* view, const char* target) {
    if (LoadWatch* watch = kLoadWatch.of(view); watch != nullptr && target != nullptr) {
        watch->navigation_target = target;
        ++watch->navigations;
    }
}

void note_connect(WebKitWebView* view, const std::string& address) {
    LoadWatch* watch = kLoadWatch.of(view);
    if (watch == nullptr || !engine_refuses(address)) {
        return;
    }
    LoadFailure failure;
    failure.kind = LoadFailureKind::NotAllowed;
    failure.address = address;
    failure.host = host_of(address.c_str());
    show_failure(*watch, std::move(failure), address.c_str());
}

GtkWidget* watch_loads(WebKitWebView* view, int timeout_seconds) {
    auto* watch = &kLoadWatch.attach(view, std::make_unique<LoadWatch>());
    watch->view = view;
    watch->timeout_seconds = timeout_seconds;
    watch->progress = gtk_progress_bar_new();
    gtk_widget_set_valign(watch->progress, GTK_ALIGN_START);
    gtk_widget_set_visible(watch->progress, FALSE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(watch->progress), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Connecting to the server", -1);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), watch->progress);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), watch);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), watch);
    g_signal_connect(
        view, "notify::uri", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer d) {
            if (webkit_web_view_is_loading(v) && !is_local(webkit_web_view_get_uri(v))) {
                start_sign(*static_cast<LoadWatch*>(d));
            }
        }),
        watch);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), watch);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), watch);
    // The failure page's buttons reach the program only through its own script
    // world, which no page can post to.
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler(manager, "quilloraFailurePage",
                                                                kFailurePageWorld);
    g_signal_connect_object(manager, "script-message-received::quilloraFailurePage",
                            G_CALLBACK(on_failure_page_request), view, G_CONNECT_DEFAULT);
    add_user_script(manager, embedded::kFailureActionsScript, kFailurePageWorld, ScriptFrames::Top,
                    ScriptStart::DocumentEnd);
    return overlay;
}

}  // namespace quillora::platform
