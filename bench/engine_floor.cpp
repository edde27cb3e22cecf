// The engine by itself: one GTK 4 window holding a WebKitGTK 6.0 web view with
// the engine settings Quillora's view uses, showing a page whose address field
// goes to the typed address on Return. What starting and connecting cost with
// nothing of Quillora's around the engine: no extension in the web processes,
// no scripts, no bridge.
//
//   engine_floor <page-uri> <certificate.pem> <host>
//
// The certificate is trusted for the host, as a Quillora user's choice is.
// Two of the engine's memory levers can be set, to weigh them on their own:
// FLOOR_CACHE_MODEL (web-browser, the default; document-browser; document-viewer)
// and FLOOR_MEMORY_LIMIT (MiB: the web processes' memory-pressure limit).

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdlib>

namespace {

WebKitWebContext* new_context() {
    WebKitMemoryPressureSettings* pressure = nullptr;
    if (const char* limit = g_getenv("FLOOR_MEMORY_LIMIT")) {
        pressure = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(
            pressure, static_cast<guint>(std::strtoul(limit, nullptr, 10)));
    }
    auto* context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
    if (pressure != nullptr) {
        webkit_memory_pressure_settings_free(pressure);
    }
    const char* model = g_getenv("FLOOR_CACHE_MODEL");
    if (model != nullptr && g_str_equal(model, "document-viewer") != FALSE) {
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    } else if (model != nullptr && g_str_equal(model, "document-browser") != FALSE) {
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    }
    return context;
}

void turn_off_feature(WebKitSettings* settings, const char* identifier) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_str_equal(webkit_feature_get_identifier(feature), identifier) != FALSE) {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
}

// As Quillora on a machine whose OpenGL draws on the CPU: the local page on the
// CPU, a server's page composited.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        if (g_str_has_prefix(uri, "https:") &&
            webkit_settings_get_hardware_acceleration_policy(settings) !=
                WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS) {
            webkit_settings_set_hardware_acceleration_policy(
                settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
        }
    }
    return FALSE;
}

struct Arguments {
    const char* page;
    const char* certificate;
    const char* host;
};

void on_activate(GtkApplication* app, Arguments* args) {
    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "media-playback-requires-user-gesture", FALSE, "enable-fullscreen", TRUE,
                 "enable-tabs-to-links", TRUE, "enable-back-forward-navigation-gestures", FALSE,
                 "enable-developer-extras", FALSE, "enable-page-cache", FALSE, nullptr);
    turn_off_feature(settings, "ScreenCapture");
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitWebContext* context = new_context();
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "web-context", context, nullptr));
    g_object_unref(settings);
    g_object_unref(context);
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(args->certificate, nullptr);
    if (certificate != nullptr) {
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(view), certificate, args->host);
        g_object_unref(certificate);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, args->page);
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return 2;
    }
    Arguments args{argv[1], argv[2], argv[3]};
    GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), &args);
    const int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    return status;
}
