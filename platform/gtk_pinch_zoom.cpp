#include "platform/gtk_pinch_zoom.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/glib_signals.h"

namespace quillora::platform {

void block_pinch_zoom(WebKitWebView* view) {
    GtkGesture* zoom = gtk_gesture_zoom_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(zoom), GTK_PHASE_CAPTURE);
    connect_signal(
        zoom, "begin", +[](GtkGesture* g, GdkEventSequence* s, gpointer) {
            gtk_gesture_set_sequence_state(g, s, GTK_EVENT_SEQUENCE_CLAIMED);
        });
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(zoom));
}

}  // namespace quillora::platform
