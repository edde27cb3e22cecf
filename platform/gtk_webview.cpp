#include "platform/gtk_webview.h"

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "app/extra_mouse_buttons.h"
#include "app/outside_links.h"
#include "base/startup_timeline.h"
#include "bridge/command_scheme.h"
#include "bridge/url_origin.h"
#include "content/content_disposition.h"
#include "content/local_scheme.h"
#include "platform/gtk_certificate_trust.h"
#include "platform/gtk_command_bridge.h"
#include "platform/gtk_cookie_store.h"
#include "platform/gtk_keyboard_paging.h"
#include "platform/gtk_load_watch.h"
#include "platform/gtk_local_scheme.h"
#include "platform/gtk_media_corrections.h"
#include "platform/gtk_outside_links.h"
#include "platform/gtk_page_drawing.h"
#include "platform/gtk_pending_keys.h"
#include "platform/gtk_playback_inhibit.h"
#include "platform/gtk_saved_address.h"
#include "platform/gtk_script_dialogs.h"
#include "platform/gtk_signals.h"
#include "platform/gtk_web_process_extension.h"
#include "platform/heap_trim.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

std::string origin_of(const std::string& address) {
    const auto origin = parse_url_origin(address);
    return origin ? window_origin(origin->scheme, origin->host, origin->port) : "null";
}

void turn_off_engine_feature(WebKitSettings* settings, const char* identifier) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_str_equal(webkit_feature_get_identifier(feature), identifier) != FALSE) {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
}

Owned<WebKitSettings> make_settings(const WindowSettings& window) {
    Owned<WebKitSettings> owned = adopt(webkit_settings_new());
    WebKitSettings* settings = owned.get();
    // No back/forward cache: it would keep the connect page's web process (about
    // 35 MiB of the tree) alive for as long as the server's page shows, for a way
    // back that this window does not offer; a server's web interface moves between
    // its views inside one page.
    g_object_set(settings, "enable-javascript", window.javascriptDisabled ? FALSE : TRUE,
                 "media-playback-requires-user-gesture", FALSE, "enable-fullscreen", TRUE,
                 "enable-tabs-to-links", TRUE, "enable-back-forward-navigation-gestures", FALSE,
                 "enable-developer-extras", FALSE, "enable-page-cache", FALSE, nullptr);
    if (window.userAgent) {
        webkit_settings_set_user_agent(settings, window.userAgent->c_str());
    }
    // No server's web interface needs the user's screen, and the engine hands a
    // page's getDisplayMedia() straight to the desktop's screen-sharing portal,
    // asking the program nothing: the feature is off for the view.
    turn_off_engine_feature(settings, "ScreenCapture");
    return owned;
}

// Every navigation goes ahead, except one to the command scheme; responses as
// shows_response() says.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(
            webkit_response_policy_decision_get_response(response));
        const char* disposition = headers != nullptr
                                      ? soup_message_headers_get_one(headers, "Content-Disposition")
                                      : nullptr;
        if (shows_response(webkit_response_policy_decision_is_mime_type_supported(response) != 0,
                           disposition != nullptr ? std::optional<std::string_view>(disposition)
                                                  : std::nullopt)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The command scheme answers bridge requests; shown as a page it would only be
    // a dead end.
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (target != nullptr && is_command_scheme_address(target)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Nothing the engine cannot show replaces the page; the user's own click on
    // such a link reaches the desktop another way (gtk_outside_links.h).
    if (target != nullptr && outside_link(target, false) == OutsideLink::KeepPage) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    note_navigation(view, target);
    if (target != nullptr) {
        draw_as_the_page_needs(view, target);
    }
    // The engine waits for a decision held this way until it is used.
    const std::shared_ptr<WebKitPolicyDecision> held(WEBKIT_POLICY_DECISION(g_object_ref(decision)),
                                                     Release<WebKitPolicyDecision>{});
    keep_address_before_leaving(view, target, [held] { webkit_policy_decision_use(held.get()); });
    return TRUE;
}

// Nothing is ever saved: a download is cancelled the moment the session announces
// it, before it can pick a destination.
void on_download_started(WebKitNetworkSession* /*session*/, WebKitDownload* download,
                         gpointer /*data*/) {
    webkit_download_cancel(download);
}

// The back and forward mouse buttons reach the page as DOM events with buttons 3
// and 4; the engine itself never sees them.
struct ExtraButtonState {
    int held = 0;  // DOM bit mask of buttons 3 and 4 currently down
};

constexpr StateSlot<ExtraButtonState> kExtraButtons("quillora-extra-buttons");

int dom_buttons_from_state(GdkModifierType state, int extra_held) {
    int mask = extra_held;
    if ((state & GDK_BUTTON1_MASK) != 0) {
        mask |= 1;
    }
    if ((state & GDK_BUTTON3_MASK) != 0) {
        mask |= 2;
    }
    if ((state & GDK_BUTTON2_MASK) != 0) {
        mask |= 4;
    }
    return mask;
}

void forward_extra_button(GtkGestureClick* gesture, int n_press, double x, double y, bool pressed) {
    auto* single = GTK_GESTURE_SINGLE(gesture);
    const auto button =
        dom_button_for_pointer_button(gtk_gesture_single_get_current_button(single));
    if (!button) {
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
        return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    ExtraButtonState* state = kExtraButtons.of(gesture);
    const int bit = *button == 3 ? 8 : 16;
    state->held = pressed ? (state->held | bit) : (state->held & ~bit);

    const GdkModifierType modifiers =
        gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
    SyntheticMouseEvent event;
    event.type = pressed ? "mousedown" : "mouseup";
    event.button = *button;
    event.buttons = dom_buttons_from_state(modifiers, state->held);
    event.x = x;
    event.y = y;
    event.detail = n_press;
    event.ctrl = (modifiers & GDK_CONTROL_MASK) != 0;
    event.shift = (modifiers & GDK_SHIFT_MASK) != 0;
    event.alt = (modifiers & GDK_ALT_MASK) != 0;
    event.meta = (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0;

    GtkWidget* view = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    const std::string script = synthetic_mouse_event_script(event);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void install_extra_button_forwarding(WebKitWebView* view) {
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    kExtraButtons.attach(click, std::make_unique<ExtraButtonState>());
    connect_signal(
        GTK_GESTURE_CLICK(click), "pressed",
        +[](GtkGestureClick* g, int n, double x, double y, gpointer) {
            forward_extra_button(g, n, x, y, true);
        });
    connect_signal(
        GTK_GESTURE_CLICK(click), "released",
        +[](GtkGestureClick* g, int n, double x, double y, gpointer) {
            forward_extra_button(g, n, x, y, false);
        });
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(click));
}

// Pages always show at zoom factor 1: a touchpad pinch is claimed before the
// engine can turn it into magnification.
void block_pinch_zoom(WebKitWebView* view) {
    GtkGesture* zoom = gtk_gesture_zoom_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(zoom), GTK_PHASE_CAPTURE);
    connect_signal(
        zoom, "begin", +[](GtkGesture* g, GdkEventSequence* s, gpointer) {
            gtk_gesture_set_sequence_state(g, s, GTK_EVENT_SEQUENCE_CLAIMED);
        });
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(zoom));
}

// The start-up milestones the engine's signals tell of (see base/startup_timeline.h).
// Nothing is connected unless the timeline is asked for: every load would pay for it.
void mark_milestones_of(WebKitWebContext* web_context, WebKitWebView* view) {
    if (!milestones_enabled()) {
        return;
    }
    connect_signal(
        web_context, "initialize-web-process-extensions",
        +[](WebKitWebContext*, gpointer) { mark_milestone("web-process-launch"); });
    connect_signal(
        view, "load-changed", +[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
            const char* uri = webkit_web_view_get_uri(v);
            const bool local = uri != nullptr && is_local_address(uri);
            const char* page = local ? "connect-page" : "server-page";
            if (event == WEBKIT_LOAD_STARTED) {
                mark_milestone(std::string(page) + "-started");
            } else if (event == WEBKIT_LOAD_COMMITTED) {
                mark_milestone(std::string(page) + "-committed");
            } else if (event == WEBKIT_LOAD_FINISHED) {
                mark_milestone(std::string(page) + "-loaded");
            }
        });
    connect_signal(
        view, "load-failed-with-tls-errors",
        +[](WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags, gpointer) -> gboolean {
            mark_milestone("certificate-refused");
            return FALSE;
        });
}

// Only the engine's constructor: the leak check's suppressions name this function
// for what the engine keeps from it. The view comes with a floating reference,
// which the window that takes it in owns.
[[gnu::noinline]] WebKitWebView* construct_web_view(WebKitNetworkSession* session,
                                                    WebKitWebContext* web_context,
                                                    WebKitSettings* settings,
                                                    WebKitUserContentManager* scripts,
                                                    WebKitWebsitePolicies* policies) {
    return WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "network-session", session, "web-context", web_context, "settings",
        settings, "user-content-manager", scripts, "website-policies", policies, nullptr));
}

}  // namespace

std::string start_address(const WindowSettings& window) {
    if (const auto* external = std::get_if<ExternalUrl>(&window.url)) {
        return external->url;
    }
    // Every path of the local origin answers the built-in page, so the bare
    // origin is the start address.
    return std::string(kLocalOrigin);
}

WebViewWidgets create_web_view(const WindowSettings& window, const AppContext& context,
                               const BridgeSecrets& secrets, Dispatcher& dispatcher,
                               int connect_timeout_seconds) {
    // The default session belongs to the engine; a private window's is its own.
    const Owned<WebKitNetworkSession> private_session =
        adopt(window.incognito ? webkit_network_session_new_ephemeral() : nullptr);
    WebKitNetworkSession* session =
        window.incognito ? private_session.get() : webkit_network_session_get_default();
    WebKitWebContext* web_context = webkit_web_context_get_default();
    load_web_process_extension(web_context);
    const std::string address = start_address(window);
    register_local_scheme(web_context, context.assets, origin_of(address));
    register_command_scheme(web_context);

    const Owned<WebKitUserContentManager> scripts = adopt(webkit_user_content_manager_new());
    const Owned<WebKitSettings> settings = make_settings(window);
    // Media may start without a gesture: the settings' gesture flag alone is not
    // enough, because the engine's website policies keep their own autoplay rule,
    // which lets only silent media start. A web interface starts the next track or
    // episode from the last one's `ended` event, never from a click.
    const Owned<WebKitWebsitePolicies> policies = adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    WebKitWebView* view =
        construct_web_view(session, web_context, settings.get(), scripts.get(), policies.get());

    connect_signal(session, "download-started", on_download_started);
    mark_milestones_of(web_context, view);
    connect_signal(view, "decide-policy", on_decide_policy);
    attach_command_bridge(view, dispatcher, {window.label, window.label},
                          {window.label, window.label, context.config.security.freezePrototype},
                          secrets.transport_script, secrets.relay_script);
    GtkWidget* outer = watch_loads(view, connect_timeout_seconds,
                                   {.storage_problem = saved_address_problem,
                                    .is_trusted = is_certificate_trusted,
                                    .trust = trust_certificate});
    if (!window.incognito) {
        const std::string data_folder = program_data_folder();
        keep_saved_address(
            view, data_folder,
            {.connect_pressed = [view](const std::string& pressed) { note_connect(view, pressed); },
             .trust_withdrawn = forget_trusted_certificates});
        keep_cookies(session, data_folder);
        load_certificate_trust(data_folder);
        allow_trusted_certificates(session);
    }
    install_extra_button_forwarding(view);
    inhibit_idle_during_playback(view);
    correct_media_playback(view);
    page_fully_by_keyboard(view);
    hand_outside_links_to_desktop(view);
    show_script_dialogs(view);
    watch_pending_keys(view);
    return_freed_memory_after_loads(view);
    if (!window.zoomHotkeysEnabled) {
        block_pinch_zoom(view);
    }
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);

    draw_first_page(view, address);
    webkit_web_view_load_uri(view, address.c_str());
    return {view, outer};
}

}  // namespace quillora::platform
