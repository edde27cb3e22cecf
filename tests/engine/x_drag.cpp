/*
 * Plays the source side of an XDND drag against a window of this same process. It opens a second X
 * connection, claims the drag selection, then sends enter, position and drop in that order,
 * waiting for the target's answer after position and after drop. While it waits, it serves the
 * dragged data on its own connection and runs the caller's main loop through pump, since the
 * target can only answer when that loop turns.
 */
#include "x_drag.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace quillora::testing {
namespace {

// Atoms are server-wide numbers, so those interned on the source's connection mean the same to the
// target. Passing False creates an atom that does not exist yet.
struct Atoms {
    Atom aware, selection, enter, position, status, drop, finished, leave, copy, uri_list;
    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)),
          selection(XInternAtom(d, "XdndSelection", False)),
          enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)),
          drop(XInternAtom(d, "XdndDrop", False)),
          finished(XInternAtom(d, "XdndFinished", False)),
          leave(XInternAtom(d, "XdndLeave", False)),
          copy(XInternAtom(d, "XdndActionCopy", False)),
          uri_list(XInternAtom(d, "text/uri-list", False)) {}
};

// Sends one XDND message: five longs whose meaning depends on `type`. By the protocol l0 carries
// the sender's window, which tells the target where to send its replies.
void send_client_message(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3,
                         long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = d;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers the event to the client that created the target
    // window.
    XSendEvent(d, target, False, NoEventMask, &event);
    XFlush(d);
}

}  // namespace

bool drop_uris_onto(GtkWidget* widget, int x, int y, const std::string& uri_list,
                    const std::function<void(double)>& pump) {
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = gtk_native_get_surface(native);
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return false;
    }
    const Window target = gdk_x11_surface_get_xid(surface);

    graphene_point_t at{};
    const graphene_point_t in_widget{static_cast<float>(x), static_cast<float>(y)};
    // Turns the widget's coordinates into those of its native ancestor, and fails if the two share
    // no common ancestor.
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in_widget, &at)) {
        return false;
    }

    // The drag source is another client, with its own connection.
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        return false;
    }
    const Atoms atom(d);
    const Window root = DefaultRootWindow(d);
    // This window is never mapped; it exists to own the selection and to receive the target's
    // messages.
    const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    // Ownership has to be in place before the enter message, because the target fetches the data
    // by asking the owner of this selection.
    XSetSelectionOwner(d, atom.selection, source, CurrentTime);
    int root_x = 0, root_y = 0;
    Window child = 0;
    XTranslateCoordinates(d, target, root, static_cast<int>(at.x), static_cast<int>(at.y), &root_x,
                          &root_y, &child);
    // XDND packs the root position into one long, x in the high half and y in the low: (300, 200)
    // becomes 0x012C00C8.
    const long where = (static_cast<long>(root_x) << 16) | root_y;

    // Waits for a client message of `type` to the source, answering selection
    // requests for the dragged data meanwhile.
    auto await = [&](Atom type, double seconds) {
        const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
        while (g_get_monotonic_time() < deadline) {
            // Drains what has already arrived without blocking, as XNextEvent on an empty queue
            // would stop the main loop the target needs.
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type == ClientMessage && event.xclient.message_type == type) {
                    return true;
                }
                if (event.type == SelectionRequest) {
                    const XSelectionRequestEvent& request = event.xselectionrequest;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.time = request.time;
                    // A property of None tells the requestor that the conversion was refused; it
                    // stays so for every target except text/uri-list.
                    reply.xselection.property = None;
                    if (request.target == atom.uri_list) {
                        // The data must be on the requestor's window before the notify goes out,
                        // since the requestor reads the property on receiving it.
                        XChangeProperty(d, request.requestor, request.property, atom.uri_list, 8,
                                        PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(uri_list.data()),
                                        static_cast<int>(uri_list.size()));
                        reply.xselection.property = request.property;
                    }
                    XSendEvent(d, request.requestor, False, NoEventMask, &reply);
                    XFlush(d);
                }
            }
            // Lets the target handle its events for a moment; without this it would never reply
            // and each wait would run to its deadline.
            pump(0.01);
        }
        return false;
    };

    // The top byte of the third argument's predecessor is the protocol version, 5 here. Its lowest
    // bit is 0, meaning that the offered types fit in the message itself, and text/uri-list is the
    // one listed.
    send_client_message(d, target, atom.enter, static_cast<long>(source), 5L << 24,
                        static_cast<long>(atom.uri_list), 0, 0);
    send_client_message(d, target, atom.position, static_cast<long>(source), 0, where, CurrentTime,
                        static_cast<long>(atom.copy));
    bool finished = false;
    if (await(atom.status, 5)) {
        send_client_message(d, target, atom.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
        finished = await(atom.finished, 5);
    } else {
        // No status came within five seconds, so the drag is called off and the result stays
        // false.
        send_client_message(d, target, atom.leave, static_cast<long>(source), 0, 0, 0, 0);
    }
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return finished;
}

}  // namespace quillora::testing
