/*
 * Drives the program under test with made-up mouse and keyboard events, sent to the X server
 * through the XTEST extension so that they arrive as a real device's would. Each public function
 * first finds the X display and window behind a widget and gives false if there is none. Pointer
 * events land wherever the widget's point is on the screen, while key events go to whichever
 * window has the X focus. The caller's `pump` is given the seconds to wait between steps, so that
 * the program can handle what was sent.
 */
#include "x_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

namespace quillora::testing {
namespace {

struct XTarget {
    Display* display = nullptr;
    Window window = 0;
};

// Gives a null display when the widget is in no native, its native has no surface yet, or the
// surface is not an X11 one; callers must test for that before any X call.
XTarget x_target(GtkWidget* widget) {
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return {};
    }
    return {gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)),
            gdk_x11_surface_get_xid(surface)};
}

void send_key(Display* display, KeyCode code, bool down) {
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    // Xlib buffers requests, so without the flush the press could sit unsent through the sleep in
    // `tap` and reach the server together with the release.
    XFlush(display);
}

void tap(Display* display, KeyCode code, const std::vector<KeyCode>& held,
         const std::function<void(double)>& pump) {
    for (KeyCode m : held) {
        send_key(display, m, true);
    }
    send_key(display, code, true);
    // A finger holds a key down for a moment: long enough for the engine to see a
    // press before the release, and measured by the clock rather than by the
    // loop, so that a busy machine never holds it into the X server's autorepeat.
    g_usleep(20000);
    send_key(display, code, false);
    // Modifiers go up in the reverse order: Control, Shift and T go down in turn, then T, Shift
    // and Control come up.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        send_key(display, *it, false);
    }
    pump(0.03);
}

}  // namespace

namespace {

// Moves the X pointer over `widget` at (x, y); the display it moved on, or null.
Display* move_pointer(GtkWidget* widget, int x, int y, const std::function<void(double)>& pump) {
    const XTarget target = x_target(widget);
    if (target.display == nullptr) {
        return nullptr;
    }
    graphene_point_t in_surface{};
    const graphene_point_t in_widget{static_cast<float>(x), static_cast<float>(y)};
    GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(widget));
    if (!gtk_widget_compute_point(widget, native, &in_widget, &in_surface)) {
        return nullptr;
    }
    // Popovers (and windows with client-side shadows) draw inside a margin of
    // their surface.
    double margin_x = 0, margin_y = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(native), &margin_x, &margin_y);
    int root_x = 0, root_y = 0;
    Window child = 0;
    // Adds up the offsets from widget to screen: a point at (110, 45) in the native with a margin
    // of 12 is (122, 57) in the X window, and with that window at (300, 200) it is (422, 257) on
    // the root.
    XTranslateCoordinates(target.display, target.window, DefaultRootWindow(target.display),
                          static_cast<int>(in_surface.x + margin_x),
                          static_cast<int>(in_surface.y + margin_y), &root_x, &root_y, &child);
    XTestFakeMotionEvent(target.display, -1, root_x, root_y, CurrentTime);
    XFlush(target.display);
    pump(0.2);
    return target.display;
}

}  // namespace

bool move_x_pointer(GtkWidget* widget, int x, int y, const std::function<void(double)>& pump) {
    return move_pointer(widget, x, y, pump) != nullptr;
}

bool press_x_button(GtkWidget* widget, unsigned button, int x, int y,
                    const std::function<void(double)>& pump) {
    Display* display = move_pointer(widget, x, y, pump);
    if (display == nullptr) {
        return false;
    }
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XFlush(display);
    pump(0.1);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
    // True means that the events were sent, not that the widget reacted; the release has not been
    // pumped yet, so the caller has to run the loop before it looks for the effect.
    return true;
}

bool focus_x_window(GtkWidget* widget, const std::function<void(double)>& pump) {
    const XTarget target = x_target(widget);
    if (target.display == nullptr) {
        return false;
    }
    XSetInputFocus(target.display, target.window, RevertToParent, CurrentTime);
    XFlush(target.display);
    pump(0.2);
    return true;
}

// The widget only picks the display here. Every key code is looked up before the first event is
// sent, so a failed lookup leaves no modifier held down.
bool press_x_key(GtkWidget* widget, const std::string& keysym_name,
                 std::initializer_list<const char*> modifiers,
                 const std::function<void(double)>& pump) {
    const XTarget target = x_target(widget);
    if (target.display == nullptr) {
        return false;
    }
    const KeySym sym = XStringToKeysym(keysym_name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(target.display, sym);
    if (code == 0) {
        return false;
    }
    std::vector<KeyCode> held;
    for (const char* name : modifiers) {
        const KeyCode m = XKeysymToKeycode(target.display, XStringToKeysym(name));
        if (m == 0) {
            return false;
        }
        held.push_back(m);
    }
    tap(target.display, code, held, pump);
    return true;
}

bool type_x_text(GtkWidget* widget, const std::string& text,
                 const std::function<void(double)>& pump) {
    const XTarget target = x_target(widget);
    if (target.display == nullptr) {
        return false;
    }
    const KeyCode shift = XKeysymToKeycode(target.display, XK_Shift_L);
    for (const char c : text) {
        // Latin-1 keysyms equal their character codes, so 'A' is 0x41. Each byte is looked up
        // alone, which suits ASCII text only.
        const auto sym = static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(target.display, sym);
        if (code == 0) {
            // Characters before this one have already been typed when this gives false.
            return false;
        }
        // Compares with what the key gives unshifted: for 'A' the key gives 'a', which differs, so
        // Shift is held; for 'a' it is not.
        const bool needs_shift = XkbKeycodeToKeysym(target.display, code, 0, 0) != sym;
        tap(target.display, code,
            needs_shift ? std::vector<KeyCode>{shift} : std::vector<KeyCode>{}, pump);
    }
    return true;
}

}  // namespace quillora::testing
