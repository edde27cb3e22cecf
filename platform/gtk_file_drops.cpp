#include "platform/gtk_file_drops.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/glib_signals.h"
#include "platform/owned.h"

namespace quillora::platform {
namespace {

// While a file drag from outside is over the window, the widgets inside the
// container (the web view above all) cannot be targeted. GTK delivers a drag's
// enter to every widget under the pointer whatever the other drop targets do,
// and the engine would pass it on to the page as a DOM dragenter.
struct FileDrag {
    explicit FileDrag(GtkWidget* outer) : container(outer) {}
    FileDrag(const FileDrag&) = delete;
    FileDrag& operator=(const FileDrag&) = delete;
    ~FileDrag() { restore_inner_targets(); }

    GtkWidget* container;

    void silence_inner_targets() {
        for (GtkWidget* child = gtk_widget_get_first_child(container); child != nullptr;
             child = gtk_widget_get_next_sibling(child)) {
            gtk_widget_set_can_target(child, FALSE);
        }
    }

    void restore_inner_targets() {
        for (GtkWidget* child = gtk_widget_get_first_child(container); child != nullptr;
             child = gtk_widget_get_next_sibling(child)) {
            gtk_widget_set_can_target(child, TRUE);
        }
    }
};

constexpr StateSlot<FileDrag> kFileDrag("quillora-file-drag");

}  // namespace

void consume_file_drops(GtkWidget* container) {
    GtkDropTarget* target = gtk_drop_target_new(
        GDK_TYPE_FILE_LIST,
        static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    // Capture phase: this target sees the drag before anything inside the container.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    FileDrag* drag = &kFileDrag.attach(target, std::make_unique<FileDrag>(container));
    connect_signal(
        target, "accept",
        +[](GtkDropTarget*, GdkDrop* drop, FileDrag* d) -> gboolean {
            // A drag that started inside the page stays the page's.
            if (gdk_drop_get_drag(drop) != nullptr) {
                return FALSE;
            }
            d->silence_inner_targets();
            return TRUE;
        },
        drag);
    connect_signal(
        target, "enter",
        +[](GtkDropTarget*, double, double, FileDrag* d) -> GdkDragAction {
            d->silence_inner_targets();
            return GDK_ACTION_COPY;
        },
        drag);
    connect_signal(
        target, "motion",
        +[](GtkDropTarget*, double, double, FileDrag*) -> GdkDragAction { return GDK_ACTION_COPY; },
        drag);
    connect_signal(
        target, "leave", +[](GtkDropTarget*, FileDrag* d) { d->restore_inner_targets(); }, drag);
    connect_signal(
        target, "drop",
        +[](GtkDropTarget*, const GValue*, double, double, FileDrag* d) -> gboolean {
            d->restore_inner_targets();
            return TRUE;
        },
        drag);
    gtk_widget_add_controller(container, GTK_EVENT_CONTROLLER(target));  // the container owns it
}

}  // namespace quillora::platform
