#include "platform/gtk_webview.h"

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "app/outside_links.h"
#include "bridge/command_scheme.h"
#include "bridge/url_origin.h"
#include "content/local_scheme.h"
#include "platform/glib_signals.h"
#include "platform/gtk_certificate_trust.h"
#include "platform/gtk_command_bridge.h"
#include "platform/gtk_cookie_store.h"
#include "platform/gtk_extra_mouse_buttons.h"
#include "platform/gtk_keyboard_paging.h"
#include "platform/gtk_load_watch.h"
#include "platform/gtk_local_scheme.h"
#include "platform/gtk_milestones.h"
#include "platform/gtk_outside_links.h"
#include "platform/gtk_page_drawing.h"
#include "platform/gtk_page_loads.h"
#include "platform/gtk_pending_keys.h"
#include "platform/gtk_pinch_zoom.h"
#include "platform/gtk_responses.h"
#include "platform/gtk_saved_address.h"
#include "platform/gtk_script_dialogs.h"
#include "platform/heap_trim.h"
#include "platform/media/gst_decoders.h"
#include "platform/media/gtk_media_corrections.h"
#include "platform/media/gtk_playback_inhibit.h"
#include "platform/media/gtk_web_process_extension.h"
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

// Every navigation goes ahead, except one to the command scheme or to what the
// engine cannot show; the features that follow where the view goes are told.
void decide_navigation(WebKitWebView* view, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The command scheme answers bridge requests; shown as a page it would only be
    // a dead end. Nothing the engine cannot show replaces the page; the user's own
    // click on such a link reaches the desktop another way (gtk_outside_links.h).
    if (target != nullptr && (is_command_scheme_address(target) ||
                              outside_link(target, false) == OutsideLink::KeepPage)) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return;
    }
    note_navigation(view, target);
    if (target != nullptr) {
        draw_as_the_page_needs(view, target);
    }
    // The engine waits for a decision held this way until it is used.
    const std::shared_ptr<WebKitPolicyDecision> held(WEBKIT_POLICY_DECISION(g_object_ref(decision)),
                                                     Release<WebKitPolicyDecision>{});
    keep_address_before_leaving(view, target, [held] { webkit_policy_decision_use(held.get()); });
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
            break;
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // One window: a page's new window opens nowhere.
            webkit_policy_decision_ignore(decision);
            break;
        default:
            decide_navigation(view, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            break;
    }
    return TRUE;
}

// What each of the view's features does as a page loads, in this order.
PageLoadHooks page_load_hooks() {
    return {
        .started =
            [](WebKitWebView* view) {
                mark_page_milestone(view, "started");
                watch_load_started(view);
            },
        .committed =
            [](WebKitWebView* view) {
                mark_page_milestone(view, "committed");
                forget_parked_requests(view);
                watch_load_committed(view);
                forget_the_last_pages_video(view);
                count_dialogs_anew(view);
                forget_the_last_pages_keys(view);
            },
        .finished =
            [](WebKitWebView* view) {
                mark_page_milestone(view, "loaded");
                watch_load_finished(view);
                return_freed_memory_soon();
                check_media_decoders_after_first_load();
            },
    };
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

    refuse_downloads(session);
    mark_engine_milestones(web_context, view);
    follow_page_loads(view, page_load_hooks());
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
    forward_extra_mouse_buttons(view);
    inhibit_idle_during_playback(view);
    correct_media_playback(view);
    page_fully_by_keyboard(view);
    hand_outside_links_to_desktop(view);
    show_script_dialogs(view);
    watch_pending_keys(view);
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
