#include "platform/gtk_file_drops.h"

#include <gtk/gtk.h>

namespace quillora::platform {

void consume_file_drops(GtkWidget* container) {
    GtkDropTarget* target = gtk_drop_target_new(
        GDK_TYPE_FILE_LIST,
        static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    // Capture phase: this runs before any drop target inside the container, and
    // accepting the drag ends its propagation there.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    g_signal_connect(target, "enter",
                     G_CALLBACK(+[](GtkDropTarget*, double, double, gpointer) -> GdkDragAction {
                         return GDK_ACTION_COPY;
                     }),
                     nullptr);
    g_signal_connect(target, "motion",
                     G_CALLBACK(+[](GtkDropTarget*, double, double, gpointer) -> GdkDragAction {
                         return GDK_ACTION_COPY;
                     }),
                     nullptr);
    g_signal_connect(target, "drop",
                     G_CALLBACK(+[](GtkDropTarget*, const GValue*, double, double,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    gtk_widget_add_controller(container, GTK_EVENT_CONTROLLER(target));
}

}  // namespace quillora::platform
