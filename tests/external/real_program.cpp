// Helpers for tests that start the real binary and drive it from outside, as a
// desktop and a person would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/helpers/wait_for.h"

// After gtest: Xlib's macros (None, Bool, ...) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "tests/external/real_program.h"

namespace quillora::testing {

using namespace std::chrono_literals;

// Forks the program into a home of its own, finds its window, feeds it input through xdotool or an
// X message, reads its pixels back and collects its exit status. The pid from start_program ties
// the steps together: window_of compares it with each top-level window's _NET_WM_PID, and
// wait_exit reaps it, after which the pid is no longer valid. The window functions need an open
// display and a window that is already mapped, so start_and_find_window comes before typing,
// closing or taking a picture.
std::string fresh_home() {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/quillora-external-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir != nullptr ? dir : "/tmp";
}

// The binary under test: the one just built, or another (such as an installed
// copy) named by QUILLORA_PROGRAM.
std::string program_path() {
    const char* chosen = std::getenv("QUILLORA_PROGRAM");
    return chosen != nullptr && *chosen != '\0' ? chosen : QUILLORA_BINARY;
}

// Only the parent returns from here. A command that cannot be run is not reported at once: it
// shows later as exit status 127 from wait_exit.
pid_t start_program(const StartOptions& options) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", options.home.c_str(), 1);
        setenv("XDG_DATA_HOME", (options.home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (options.home + "/.cache").c_str(), 1);
        // Set after the home variables, so an entry with the same name wins over them.
        for (const auto& [name, value] : options.environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        if (!options.stderr_file.empty()) {
            const int fd = open(options.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            close(fd);
        }
        // Comes after the redirection, so with both options set the file is created but descriptor
        // 2 still ends up closed.
        if (options.close_standard_descriptors) {
            close(0);
            close(1);
            close(2);
        }
        std::vector<std::string> command = options.prefix;
        command.push_back(options.path);
        // The pointers lead into the strings of `command`, so that vector must be complete before
        // the first is taken. A prefix {a, b} gives a, b, path, null.
        std::vector<char*> argv;
        for (std::string& part : command) {
            argv.push_back(part.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Unlike exit, _exit skips the exit handlers and stream buffers copied from the test
        // process.
        _exit(127);
    }
    return pid;
}

// Looks at direct children of the root only, so a window that a window manager has put inside a
// frame is not found.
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
            // Xlib hands over 32-bit property items as longs, even where a long has 64 bits.
            if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                XWindowAttributes attributes;
                XGetWindowAttributes(display, children[i], &attributes);
                // A program may own unmapped windows with the same pid; these are passed over.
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
    // Every second pixel of every second row is enough for areas of flat colour, and a quarter of
    // the work.
    for (int y = 0; y < a.height && !(card && button); y += 2) {
        for (int x = 0; x < a.width; x += 2) {
            // The mask drops what lies above the 24 colour bits, so the comparison is with plain
            // 0xRRGGBB.
            const unsigned long p = XGetPixel(image, x, y) & 0xffffff;
            card = card || p == 0x10182b;
            button = button || p == 0x6256f5;
        }
    }
    XDestroyImage(image);
    return card && button;
}

// Keeps what the window showed, for a person to look at when a check fails.
void save_window_image(Display* display, Window window, const std::string& name) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, window, &a) == 0) {
        return;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return;
    }
    std::filesystem::create_directories("screenshots");
    std::ofstream out("screenshots/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << a.width << ' ' << a.height << "\n255\n";
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            // PPM wants red, green, blue: 0x6256f5 is written as the bytes 62, 56, f5.
            const unsigned long p = XGetPixel(image, x, y);
            out.put(static_cast<char>((p >> 16) & 0xff));
            out.put(static_cast<char>((p >> 8) & 0xff));
            out.put(static_cast<char>(p & 0xff));
        }
    }
    XDestroyImage(image);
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
    // With an empty event mask the X server delivers to the client that created the window,
    // whatever events it selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Nothing here waits for a reply, so without the flush the message could stay in Xlib's buffer
    // while the test waits for the exit.
    XFlush(display);
}

int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs, and the pid once it has ended and
    // `status` is filled.
    if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // The offset keeps signals apart from exit codes, which end at 255: SIGKILL gives 1009.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Keys typed the way a person types them, through the X server's test input.
// Each key is held for a moment (xdotool holds it for half the delay).
bool run_xdotool(const std::vector<std::string>& arguments) {
    std::string command = "xdotool";
    for (const std::string& argument : arguments) {
        // Single quotes keep the shell from reading spaces or & in an address; an argument must
        // not contain a single quote itself.
        command += " '" + argument + "'";
    }
    return std::system(command.c_str()) == 0;
}

bool focus_and_type(Window window, const std::vector<std::vector<std::string>>& steps) {
    // xdotool's keys go to whichever window has the focus, so --sync waits for the focus to arrive
    // before the first step.
    if (!run_xdotool({"windowfocus", "--sync", std::to_string(window)})) {
        return false;
    }
    for (const auto& step : steps) {
        if (!run_xdotool(step)) {
            return false;
        }
    }
    return true;
}

// Starts the program and waits for its window to be mapped.
void start_and_find_window(Display* display, const StartOptions& options, pid_t& pid,
                           Window& window) {
    ASSERT_NE(display, nullptr);
    pid = start_program(options);
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(wait_for([&] { return (window = window_of(display, pid)) != 0; }, 30s));
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace quillora::testing
