// Waits until the root window of $DISPLAY shows the connect page's card and button
// colours, polling the image over the X connection every 20 ms, then prints the
// seconds since the wall-clock instant given as the first argument (in ns since the
// epoch, as `date +%s%N` prints it).
//
//   paint_probe <start-ns> [timeout-seconds]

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

bool page_painted(Display* display, Window root, int width, int height) {
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    bool card = false, button = false;
    for (int y = 0; y < height && !(card && button); y += 3) {
        for (int x = 0; x < width; x += 3) {
            const unsigned long p = XGetPixel(image, x, y) & 0xffffff;
            card = card || p == 0x10182b;
            button = button || p == 0x6256f5;
        }
    }
    XDestroyImage(image);
    return card && button;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: paint_probe <start-ns> [timeout-seconds]\n");
        return 2;
    }
    const long long start = std::atoll(argv[1]);
    const double limit = argc > 2 ? std::atof(argv[2]) : 60.0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    while (true) {
        if (page_painted(display, root, width, height)) {
            std::printf("%.3f\n", static_cast<double>(now_ns() - start) / 1e9);
            return 0;
        }
        if (static_cast<double>(now_ns() - start) / 1e9 > limit) {
            std::printf("timeout\n");
            return 1;
        }
        usleep(20000);
    }
}
