#include "platform/gtk_window.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>

#include "base/fatal.h"
#include "base/startup_timeline.h"
#include "platform/gl_renderer.h"
#include "platform/glib_signals.h"
#include "platform/gtk_file_drops.h"
#include "platform/gtk_menu.h"
#include "platform/gtk_webview.h"
#include "platform/main_loop.h"
#include "platform/owned.h"
#include "platform/wayland_app_id.h"
#include "platform/x11_window_icon.h"

namespace quillora::platform {

namespace {

int pixels(double points) {
    return static_cast<int>(std::lround(points));
}

constexpr StateSlot<WindowCallbacks> kWindowCallbacks("quillora-window-callbacks");

}  // namespace

CreatedWindow create_window(GtkApplication* app, const WindowSettings& settings,
                            const AppContext& context, const BridgeSecrets& secrets,
                            Dispatcher& dispatcher, GMenuModel* menubar, WindowCallbacks callbacks,
                            int connect_timeout_seconds) {
    if (!on_main_thread()) {
        fatal("windows can only be created on the main thread");
    }
    // When OpenGL itself runs on the CPU, GTK compositing the window through it
    // costs about twice the CPU time of drawing with cairo while a film plays
    // (0.67 against 0.34 s/s here) and 116 MiB more. GTK picks the renderer when
    // the window is first shown; a renderer the user chose stays.
    if (opengl_draws_on_cpu()) {
        g_setenv("GSK_RENDERER", "cairo", FALSE);
    }
    GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
    connect_signal(
        GTK_WIDGET(window), "map", +[](GtkWidget*, gpointer) { mark_milestone("window-mapped"); });
    // The window shows its own menu bar above the content (see below).
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, pixels(settings.width), pixels(settings.height));
    gtk_window_set_resizable(window, settings.resizable ? TRUE : FALSE);
    gtk_window_set_deletable(window, settings.closable ? TRUE : FALSE);
    gtk_window_set_decorated(window, settings.decorations ? TRUE : FALSE);
    gtk_window_set_hide_on_close(window, FALSE);
    if (settings.maximized) {
        gtk_window_maximize(window);
    }
    if (settings.fullscreen) {
        gtk_window_fullscreen(window);
    }
    if (context.default_window_icon) {
        set_window_icon_pixels(window, *context.default_window_icon);
    }
    set_wayland_app_id(window, context.config.identifier);

    // The container holds the web view and takes file drags before it does.
    GtkWidget* container = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (menubar != nullptr) {
        GtkWidget* bar = gtk_popover_menu_bar_new_from_model(menubar);
        gtk_box_append(GTK_BOX(container), bar);
        // Full screen is for the film (or the page) alone: the bar goes while the
        // window fills the screen, whoever asked for it, and comes back after.
        connect_signal_while(
            window, "notify::fullscreened",
            +[](GtkWindow* w, GParamSpec*, GtkWidget* menu_bar) {
                gtk_widget_set_visible(menu_bar, !gtk_window_is_fullscreen(w));
            },
            bar);
        // The configured size is the content's size: the bar comes on top of it.
        int bar_height = 0;
        gtk_widget_measure(bar, GTK_ORIENTATION_VERTICAL, -1, nullptr, &bar_height, nullptr,
                           nullptr);
        gtk_window_set_default_size(window, pixels(settings.width),
                                    pixels(settings.height) + bar_height);
    }
    const WebViewWidgets widgets =
        create_web_view(settings, context, secrets, dispatcher, connect_timeout_seconds);
    WebKitWebView* view = widgets.view;
    // The minimum is a minimum of the content area, so it sits on the web view.
    gtk_widget_set_size_request(GTK_WIDGET(view),
                                settings.minWidth ? pixels(*settings.minWidth) : -1,
                                settings.minHeight ? pixels(*settings.minHeight) : -1);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(widgets.outer, TRUE);
    gtk_box_append(GTK_BOX(container), widgets.outer);
    add_window_actions(window, view);
    if (settings.dragDropEnabled) {
        consume_file_drops(container);
    }
    gtk_window_set_child(window, container);

    WindowCallbacks* stored =
        &kWindowCallbacks.attach(window, std::make_unique<WindowCallbacks>(std::move(callbacks)));
    connect_signal(
        window, "close-request",
        +[](GtkWindow* w, WindowCallbacks* cb) -> gboolean {
            if (cb->close_requested) {
                cb->close_requested(w);
            }
            return TRUE;  // the shell destroys the window itself
        },
        stored);
    connect_signal(
        window, "destroy",
        +[](GtkWindow* w, WindowCallbacks* cb) {
            if (cb->destroyed) {
                cb->destroyed(w);
            }
        },
        stored);

    if (settings.visible) {
        gtk_window_present(window);
        if (settings.focus) {
            gtk_widget_grab_focus(GTK_WIDGET(view));
        }
    }
    return {window, view};
}

}  // namespace quillora::platform
