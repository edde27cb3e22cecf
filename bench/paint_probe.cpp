// Waits until the root window of $DISPLAY shows two colours (by default the connect
// page's card and button), polling the image over the X connection every 20 ms,
// then prints the seconds since the wall-clock instant given as the first argument
// (in ns since the epoch, as `date +%s%N` prints it), and where on the screen the
// second colour is (x y), for a click on it.
//
//   paint_probe <start-ns> [timeout-seconds [rrggbb rrggbb]]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

long long now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Colours {
    unsigned long first = 0x10182b;
    unsigned long second = 0x6256f5;
};

bool page_painted(Display* display, Window root, int width, int height, const Colours& wanted,
                  int* at_x, int* at_y) {
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    // The click goes to the middle of the longest run of the second colour: the
    // button, rather than a smaller mark of the same colour.
    bool card = false;
    int longest = 0;
    for (int y = 0; y < height; y += 3) {
        int run = 0;
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y) & 0xffffff;
            card = card || p == wanted.first;
            run = p == wanted.second ? run + 1 : 0;
            if (run > longest) {
                longest = run;
                *at_x = x - run / 2;
                *at_y = y;
            }
        }
    }
    const bool button = longest > 0;
    XDestroyImage(image);
    return card && button;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: paint_probe <start-ns> [timeout-seconds [rrggbb rrggbb]]\n");
        return 2;
    }
    const long long start = std::atoll(argv[1]);
    const double limit = argc > 2 ? std::atof(argv[2]) : 60.0;
    Colours wanted;
    if (argc > 4) {
        wanted.first = std::strtoul(argv[3], nullptr, 16);
        wanted.second = std::strtoul(argv[4], nullptr, 16);
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    while (true) {
        int x = 0;
        int y = 0;
        if (page_painted(display, root, width, height, wanted, &x, &y)) {
            std::printf("%.3f %d %d\n", static_cast<double>(now_ns() - start) / 1e9, x, y);
            return 0;
        }
        if (static_cast<double>(now_ns() - start) / 1e9 > limit) {
            std::printf("timeout\n");
            return 1;
        }
        usleep(20000);
    }
}
