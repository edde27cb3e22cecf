// Moves the pointer to x, y of the root window of $DISPLAY and clicks the first
// button there through XTEST, the way a mouse does.
//
//   click_at <x> <y>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    XTestFakeMotionEvent(display, DefaultScreen(display), std::atoi(argv[1]), std::atoi(argv[2]),
                         CurrentTime);
    XTestFakeButtonEvent(display, 1, True, 10);
    XTestFakeButtonEvent(display, 1, False, 10);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
