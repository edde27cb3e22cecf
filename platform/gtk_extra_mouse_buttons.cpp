/*
 * Turns presses and releases of the extra mouse buttons into scripts that raise the matching DOM
 * event in the page. One click gesture on the view hears all buttons; its two signals meet in a
 * single handler, which turns down ordinary buttons and claims the extra ones. Which extra buttons
 * are down is kept on the gesture between signals, so each event can report the full set of held
 * buttons.
 */
#include "platform/gtk_extra_mouse_buttons.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "app/extra_mouse_buttons.h"
#include "platform/glib_signals.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

struct ExtraButtonState {
    int held = 0;  // DOM bit mask of buttons 3 and 4 currently down
};

constexpr StateSlot<ExtraButtonState> kExtraButtons("quillora-extra-buttons");

// GDK counts middle as 2 and right as 3, while the DOM gives right bit 2 and middle bit 4, so the
// two cross over here. Left and right held along with DOM button 3 give 1 | 2 | 8 = 11.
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
        // Denying leaves the click to the view's own handling.
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
        return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    ExtraButtonState* state = kExtraButtons.of(gesture);
    const int bit = *button == 3 ? 8 : 16;
    // Updated before the event is built: a mousedown's mask includes its own button, a mouseup's
    // no longer does.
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
    // The null world name runs the script in the page's own world; no callback is given, so a
    // failure goes unnoticed.
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace

void forward_extra_mouse_buttons(WebKitWebView* view) {
    GtkGesture* click = gtk_gesture_click_new();
    // 0 means any button; the default would hear the primary one only.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    // Attached before the signals are connected, as the handler uses the state without a null
    // check.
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

}  // namespace quillora::platform
