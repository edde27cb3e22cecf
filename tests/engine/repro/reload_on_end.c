/* The smallest embedder that shows the fault: one web view that loads its page
 * again as soon as the page's process has ended, as a browser's tab does. */
#include <webkit/webkit.h>

static void on_terminated(WebKitWebView *view, WebKitWebProcessTerminationReason reason,
                          gpointer data) {
    (void)reason;
    (void)data;
    webkit_web_view_reload(view);
}

static void on_activate(GtkApplication *app, gpointer address) {
    GtkWidget *window = gtk_application_window_new(app);
    GtkWidget *view = webkit_web_view_new();
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), NULL);
    gtk_window_set_child(GTK_WINDOW(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char **argv) {
    GtkApplication *app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate),
                     argc > 1 ? argv[1] : "data:text/html,<title>page</title>A page");
    return g_application_run(G_APPLICATION(app), 1, argv);
}
