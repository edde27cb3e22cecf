#include "platform/gtk_load_watch.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/certificate_trust.h"
#include "app/failure_page.h"
#include "app/invoke_key.h"
#include "app/load_watch.h"
#include "base/script_text.h"
#include "bridge/url_origin.h"
#include "generated/app/failure_page_template.h"
#include "platform/glib_signals.h"
#include "platform/gtk_certificate_fingerprint.h"
#include "platform/gtk_client_certificate.h"
#include "platform/gtk_page_messages.h"
#include "platform/gtk_sign_in.h"
#include "platform/gtk_user_scripts.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

// A load that has not answered by then gets the progress bar. The clock starts
// when the view allows the navigation away from the connect page, which can be
// well before the engine reports the load as started (a new page process is
// launched first).
constexpr guint kSignAfterMs = 250;

struct ViewLoads {
    WebKitWebView* view = nullptr;
    GtkWidget* progress = nullptr;
    int timeout_seconds = kConnectTimeoutSeconds;
    LoadWatchHooks hooks;
    LoadWatch watch;
    OwnedTimer sign_timer;
    OwnedTimer pulse_timer;
    OwnedTimer timeout_timer;
    // The certificate the failure page offers to trust.
    Owned<GTlsCertificate> offered;
    std::uint64_t loads_started = 0;

    void stop_timers() {
        sign_timer.reset();
        pulse_timer.reset();
        timeout_timer.reset();
        gtk_widget_set_visible(progress, FALSE);
    }
};

constexpr StateSlot<ViewLoads> kViewLoads("quillora-load-watch");
constexpr const char* kFailurePageWorld = "quillora-failure";

std::string text_of(const char* text) {
    return text != nullptr ? text : "";
}

void start_sign(ViewLoads& loads) {
    if (loads.sign_timer.active() || gtk_widget_get_visible(loads.progress)) {
        return;
    }
    loads.sign_timer.once_after(
        kSignAfterMs,
        +[](ViewLoads* l) {
            gtk_widget_set_visible(l->progress, TRUE);
            l->pulse_timer.every(
                120, +[](ViewLoads* p) { gtk_progress_bar_pulse(GTK_PROGRESS_BAR(p->progress)); },
                l);
        },
        &loads);
}

void act(ViewLoads& loads, LoadAction action, GTlsCertificate* certificate = nullptr);

void start_time_limit(ViewLoads& loads) {
    loads.timeout_timer.once_after(
        static_cast<guint>(loads.timeout_seconds) * 1000,
        +[](ViewLoads* l) {
            // Stopping the load first would not do: a load the engine holds up (a
            // redirect to a file, say) reports no end when stopped.
            act(*l, l->watch.timed_out());
        },
        &loads);
}

void show_failure(ViewLoads& loads, LoadFailure failure, GTlsCertificate* certificate) {
    // Sixteen bytes from the kernel's entropy source, as the bridge's key is made.
    failure.token = new_invoke_key();
    loads.watch.set_token(failure.token);
    loads.offered = failure.can_trust && certificate != nullptr ? hold(certificate) : nullptr;
    if (const auto problem =
            loads.hooks.storage_problem ? loads.hooks.storage_problem() : std::nullopt) {
        failure.storage_problem = *problem;
    }
    const std::string page = render_failure_page(embedded::kFailurePageTemplate, failure);
    webkit_web_view_load_alternate_html(loads.view, page.c_str(), failure.address.c_str(), nullptr);
}

// Carries out what the watch decided. `certificate` is the one the engine just
// refused, for a failure page that may offer it or a trust already given.
void act(ViewLoads& loads, LoadAction action, GTlsCertificate* certificate) {
    switch (action.step) {
        case LoadStep::Nothing:
            break;
        case LoadStep::ShowSign:
            start_sign(loads);
            if (action.start_time_limit) {
                start_time_limit(loads);
            }
            break;
        case LoadStep::HideSign:
            loads.stop_timers();
            break;
        case LoadStep::ShowFailure:
            loads.stop_timers();
            show_failure(loads, std::move(action.failure), certificate);
            break;
        case LoadStep::LoadAgain:
            loads.stop_timers();
            webkit_web_view_load_uri(loads.view, action.address.c_str());
            break;
        case LoadStep::Reload:
            webkit_web_view_reload(loads.view);
            break;
        case LoadStep::LetThrough: {
            loads.stop_timers();
            const Owned<GTlsCertificate> kept =
                certificate != nullptr ? hold(certificate) : std::move(loads.offered);
            if (!kept) {
                break;
            }
            if (action.remember_trust && loads.hooks.trust) {
                loads.hooks.trust(action.host, action.fingerprint, kept.get());
            }
            webkit_network_session_allow_tls_certificate_for_host(
                webkit_web_view_get_network_session(loads.view), kept.get(), action.host.c_str());
            webkit_web_view_load_uri(loads.view, action.address.c_str());
            break;
        }
    }
    if (!loads.watch.offering()) {
        loads.offered.reset();
    }
}

// A server that speaks only TLS 1.0 or 1.1 answers the handshake with the
// "protocol version" alert, which reaches the program only as the TLS layer's
// text: in English, or in the user's language, as GnuTLS names the alert.
bool speaks_only_old_tls(const GError* error) {
    const std::string_view message = error->message != nullptr ? error->message : "";
    constexpr const char* kAlert = "Error in protocol version";
    return message.find(kAlert) != std::string_view::npos ||
           message.find(g_dgettext("gnutls", kAlert)) != std::string_view::npos;
}

LoadError error_of(const GError* error) {
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return LoadError::EngineCancelled;
    }
    if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        return LoadError::PolicyChanged;
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        return LoadError::Refused;
    }
    if (error->domain == G_RESOLVER_ERROR) {
        return LoadError::HostNotFound;
    }
    if (error->domain == G_TLS_ERROR) {
        return speaks_only_old_tls(error) ? LoadError::OldTls : LoadError::Tls;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CANCELLED:
                return LoadError::NetworkCancelled;
            case G_IO_ERROR_CONNECTION_REFUSED:
                return LoadError::ConnectionRefused;
            case G_IO_ERROR_TIMED_OUT:
                return LoadError::TimedOut;
            case G_IO_ERROR_HOST_NOT_FOUND:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return LoadError::HostNotFound;
            case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
            case G_IO_ERROR_PARTIAL_INPUT:
                return LoadError::ConnectionLost;
            default:
                break;
        }
    }
    return LoadError::Other;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error,
                        ViewLoads* loads) {
    // A server that turns the certificate down ends the handshake, which the
    // engine reports as a TLS failure or, as often, as a connection closed.
    LoadError kind = error_of(error);
    if (kind == LoadError::Tls || kind == LoadError::ConnectionLost) {
        const auto origin = uri != nullptr ? parse_url_origin(uri) : std::nullopt;
        if (origin &&
            forget_refused_client_certificate(view, origin->host, origin->port.value_or(443))) {
            kind = LoadError::ClientCertificateRefused;
        }
    }
    act(*loads, loads->watch.failed(text_of(uri), kind, text_of(error->message)));
    return TRUE;
}

// A refused certificate, while the engine is asked whether its host is one of
// those that asked for strict transport.
struct Refused {
    GWeakRef view;
    std::uint64_t load = 0;  // the load it came from
    std::string address;
    std::string host;
    std::string fingerprint;
    unsigned flags = 0;
    bool trusted = false;
    Owned<GTlsCertificate> certificate;

    Refused() { g_weak_ref_init(&view, nullptr); }
    ~Refused() { g_weak_ref_clear(&view); }
    Refused(const Refused&) = delete;
    Refused& operator=(const Refused&) = delete;
};

void decide_refused(Refused& refused, bool strict_host) {
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&refused.view));
    if (view == nullptr) {
        return;
    }
    ViewLoads* loads = kViewLoads.of(view);
    // A newer load has started meanwhile: this one's answer is out of date.
    if (loads != nullptr && loads->loads_started == refused.load) {
        act(*loads,
            loads->watch.certificate_refused(refused.address, refused.host, refused.fingerprint,
                                             refused.flags, refused.trusted, strict_host),
            refused.certificate.get());
    }
    g_object_unref(view);
}

gboolean on_tls_errors(WebKitWebView* view, const char* uri, GTlsCertificate* certificate,
                       GTlsCertificateFlags errors, ViewLoads* loads) {
    const auto origin = uri != nullptr ? parse_url_origin(uri) : std::nullopt;
    auto refused = std::make_unique<Refused>();
    g_weak_ref_set(&refused->view, view);
    refused->load = loads->loads_started;
    refused->address = text_of(uri);
    refused->host = origin ? origin->host : "";
    refused->fingerprint = certificate_fingerprint(certificate);
    refused->flags = static_cast<unsigned>(errors);
    refused->trusted = !refused->host.empty() && !refused->fingerprint.empty() &&
                       loads->hooks.is_trusted &&
                       loads->hooks.is_trusted(refused->host, refused->fingerprint);
    refused->certificate = hold(certificate);
    WebKitWebsiteDataManager* data =
        webkit_network_session_get_website_data_manager(webkit_web_view_get_network_session(view));
    webkit_website_data_manager_fetch(
        data, WEBKIT_WEBSITE_DATA_HSTS_CACHE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer pending) {
            std::unique_ptr<Refused> r(static_cast<Refused*>(pending));
            GError* error = nullptr;
            GList* entries = webkit_website_data_manager_fetch_finish(
                WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
            // Without an answer the host counts as strict: the safe side.
            const bool known = error == nullptr;
            g_clear_error(&error);
            std::vector<std::string> domains;
            for (GList* e = entries; e != nullptr; e = e->next) {
                domains.emplace_back(
                    webkit_website_data_get_name(static_cast<WebKitWebsiteData*>(e->data)));
            }
            g_list_free_full(entries, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
            decide_refused(*r, !known || under_strict_transport(r->host, domains));
        },
        refused.release());
    return TRUE;
}

void on_uri_changed(WebKitWebView* view, GParamSpec*, ViewLoads* loads) {
    act(*loads, loads->watch.address_changed(text_of(webkit_web_view_get_uri(view)),
                                             webkit_web_view_is_loading(view) != FALSE));
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               ViewLoads* loads) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return;
    }
    act(*loads,
        loads->watch.process_ended(text_of(webkit_web_view_get_uri(view)), g_get_monotonic_time()));
}

// A server asks for a user name and password. Cancelling the one its page asks
// for drops the load and shows why the page is not there; cancelling one a part
// of the page asks for lets that part fail, and the page goes on.
gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request,
                         ViewLoads* loads) {
    switch (webkit_authentication_request_get_scheme(request)) {
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
            act(*loads, loads->watch.sign_in_asked());
            answer_client_certificate_request(view, request);
            return TRUE;
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
            // Certificates on smart cards and tokens are not offered, so
            // nothing asks for their PIN.
            webkit_authentication_request_authenticate(request, nullptr);
            return TRUE;
        default:
            break;
    }
    const bool for_page = loads->watch.awaiting_page();
    act(*loads, loads->watch.sign_in_asked());
    ask_sign_in(view, request, [loads, for_page](WebKitAuthenticationRequest* declined) {
        if (!for_page) {
            webkit_authentication_request_authenticate(declined, nullptr);
            return;
        }
        webkit_authentication_request_cancel(declined);
        act(*loads, loads->watch.sign_in_declined());
    });
    return TRUE;
}

// The program's script on the failure page reports the user's click on "Try
// again" or "Trust this certificate", with the page's token.
void on_failure_page_request(WebKitWebView* view, std::string_view text) {
    ViewLoads* loads = kViewLoads.of(view);
    const auto request = parse_failure_page_request(text);
    if (loads != nullptr && request) {
        act(*loads, loads->watch.page_request(*request, text_of(webkit_web_view_get_uri(view))));
    }
}

}  // namespace

void watch_load_started(WebKitWebView* view) {
    if (ViewLoads* loads = kViewLoads.of(view)) {
        ++loads->loads_started;
        act(*loads, loads->watch.started(text_of(webkit_web_view_get_uri(view))));
    }
}

void watch_load_committed(WebKitWebView* view) {
    if (ViewLoads* loads = kViewLoads.of(view)) {
        act(*loads, loads->watch.committed());
    }
}

void watch_load_finished(WebKitWebView* view) {
    if (ViewLoads* loads = kViewLoads.of(view)) {
        act(*loads, loads->watch.finished());
    }
}

void note_navigation(WebKitWebView* view, const char* target) {
    if (ViewLoads* loads = kViewLoads.of(view); loads != nullptr && target != nullptr) {
        act(*loads,
            loads->watch.navigation_allowed(target, text_of(webkit_web_view_get_uri(view))));
    }
}

void note_connect(WebKitWebView* view, const std::string& address) {
    if (ViewLoads* loads = kViewLoads.of(view); loads != nullptr) {
        act(*loads, loads->watch.connect_pressed(address));
    }
}

namespace {

// F5 and Ctrl+R, as in a browser: what they do is the watcher's to say.
gboolean on_reload_keys(GtkWidget* /*overlay*/, GVariant* /*args*/, gpointer data) {
    auto* loads = static_cast<ViewLoads*>(data);
    const char* uri = webkit_web_view_get_uri(loads->view);
    act(*loads, loads->watch.reload_pressed(uri != nullptr ? uri : ""), nullptr);
    return TRUE;
}

void add_reload_keys(GtkWidget* overlay, ViewLoads* loads) {
    GtkEventController* keys = gtk_shortcut_controller_new();
    // Ahead of the view, which would hand the keys to the page: a page cannot
    // keep the user from reloading it (its own shortcuts stay its own).
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    GtkShortcutAction* reload = gtk_callback_action_new(on_reload_keys, loads, nullptr);
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(
            gtk_alternative_trigger_new(gtk_keyval_trigger_new(GDK_KEY_F5, GdkModifierType{}),
                                        gtk_keyval_trigger_new(GDK_KEY_r, GDK_CONTROL_MASK)),
            reload));
    gtk_widget_add_controller(overlay, keys);
}

}  // namespace

GtkWidget* watch_loads(WebKitWebView* view, int timeout_seconds, LoadWatchHooks hooks) {
    ViewLoads* loads = &kViewLoads.attach(view, std::make_unique<ViewLoads>());
    loads->view = view;
    loads->timeout_seconds = timeout_seconds;
    loads->hooks = std::move(hooks);
    loads->progress = gtk_progress_bar_new();
    gtk_widget_set_valign(loads->progress, GTK_ALIGN_START);
    gtk_widget_set_visible(loads->progress, FALSE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(loads->progress), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Connecting to the server", -1);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), loads->progress);
    add_reload_keys(overlay, loads);
    connect_signal(view, "load-failed", on_load_failed, loads);
    connect_signal(view, "notify::uri", on_uri_changed, loads);
    connect_signal(view, "load-failed-with-tls-errors", on_tls_errors, loads);
    connect_signal(view, "web-process-terminated", on_web_process_terminated, loads);
    connect_signal(view, "authenticate", on_authenticate, loads);
    // The failure page's buttons reach the program only through its own script
    // world, which no page can post to.
    receive_page_messages(view, kFailurePageHandler, kFailurePageWorld, kMaxFailurePageRequestBytes,
                          on_failure_page_request);
    add_user_script(webkit_web_view_get_user_content_manager(view),
                    with_message_handler(embedded::kFailureActionsScript, kFailurePageHandler),
                    kFailurePageWorld, ScriptFrames::Top, ScriptStart::DocumentEnd);
    return overlay;
}

}  // namespace quillora::platform
