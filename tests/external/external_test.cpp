// The real binary, started and stopped from outside as a desktop would.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

// After gtest: Xlib's macros (None, Bool, ...) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

struct XConnection {
    Display* display = XOpenDisplay(nullptr);
    ~XConnection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

std::string fresh_home() {
    char pattern[] = "/tmp/quillora-external-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir != nullptr ? dir : "/tmp";
}

pid_t start_program(bool close_standard_descriptors) {
    const std::string home = fresh_home();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        if (close_standard_descriptors) {
            close(0);
            close(1);
            close(2);
        }
        execl(QUILLORA_BINARY, QUILLORA_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

Window window_of(Display* display, pid_t pid) {
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr) {
            if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                XWindowAttributes attributes;
                XGetWindowAttributes(display, children[i], &attributes);
                if (attributes.map_state == IsViewable) {
                    found = children[i];
                }
            }
            XFree(data);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

template <class Condition>
bool wait_for(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// True once the window shows both the card's and the button's colours.
bool shows_the_page(Display* display, Window window) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, window, &a) == 0 || a.width < 100) {
        return false;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    bool card = false, button = false;
    for (int y = 0; y < a.height && !(card && button); y += 2) {
        for (int x = 0; x < a.width; x += 2) {
            const unsigned long p = XGetPixel(image, x, y) & 0xffffff;
            card = card || p == 0x10182b;
            button = button || p == 0x6256f5;
        }
    }
    XDestroyImage(image);
    return card && button;
}

// What a window manager sends when the user clicks the close button.
void send_delete_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

std::string link_of(pid_t pid, int fd) {
    char buffer[256] = {};
    const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

// Starts the program and waits for its window to be mapped.
void start_and_find_window(Display* display, bool close_standard_descriptors, pid_t& pid,
                           Window& window) {
    ASSERT_NE(display, nullptr);
    pid = start_program(close_standard_descriptors);
    ASSERT_TRUE(wait_for([&] { return (window = window_of(display, pid)) != 0; }, 30s));
}

TEST(RealProgram, StartsWithClosedStandardStreamsPaintsAndClosesLikeAWindowManagerAsks) {
    XConnection x;
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_and_find_window(x.display, true, pid, window));
    EXPECT_TRUE(wait_for([&] { return shows_the_page(x.display, window); }, 30s))
        << "the page never appeared in the window";
    for (int fd = 0; fd <= 2; ++fd) {
        EXPECT_EQ(link_of(pid, fd), "/dev/null") << "descriptor " << fd;
    }
    send_delete_window(x.display, window);
    EXPECT_EQ(wait_exit(pid, 15s), 0);
}

TEST(RealProgram, ABrokenPipeDoesNotEndIt) {
    XConnection x;
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_and_find_window(x.display, false, pid, window));

    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    unsigned long long ignored = 0;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            ignored = std::stoull(line.substr(7), nullptr, 16);
        }
    }
    EXPECT_NE(ignored & (1ULL << (SIGPIPE - 1)), 0u);

    kill(pid, SIGPIPE);
    std::this_thread::sleep_for(500ms);
    int wait_status = 0;
    EXPECT_EQ(waitpid(pid, &wait_status, WNOHANG), 0) << "the program ended on SIGPIPE";

    send_delete_window(x.display, window);
    EXPECT_EQ(wait_exit(pid, 15s), 0);
}

}  // namespace
