#pragma once

// Include after gtest: Xlib's macros (None, Bool, ...) would break its templates.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

namespace quillora::testing {

struct XConnection {
    // A window that goes away while it is looked at (one of a program that is
    // just ending) is no reason to end the test process.
    XConnection() {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    Display* display = XOpenDisplay(nullptr);
    ~XConnection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

// A new folder for a home of its own.
std::string fresh_home();

// The binary under test: the one just built, or another (such as an installed
// copy) named by QUILLORA_PROGRAM.
std::string program_path();

struct StartOptions {
    bool close_standard_descriptors = false;
    std::string home = fresh_home();
    std::string path = program_path();  // also what the program sees as its name
    std::vector<std::pair<std::string, std::string>> environment = {};  // set on top
    std::string stderr_file = {};                                       // empty: inherited
    // A command that runs first and ends by running the program, which comes
    // after it as its arguments (a private mount namespace, say).
    std::vector<std::string> prefix = {};
};

// Starts the program as a new process, with a home and environment of its own.
pid_t start_program(const StartOptions& options);

// The program's mapped top-level window, or 0.
Window window_of(Display* display, pid_t pid);

// True once the window shows the connect page (its card's and its button's colours).
bool shows_the_page(Display* display, Window window);

// Keeps what the window showed in screenshots/<name>.ppm, for a person to look at
// when a check fails.
void save_window_image(Display* display, Window window, const std::string& name);

// What a window manager sends when the user clicks the close button.
void send_delete_window(Display* display, Window window);

// The exit status, 1000 + the signal for a killed process, or -1 (and the process
// killed) when it did not end within `limit`.
int wait_exit(pid_t pid, std::chrono::milliseconds limit);

// Runs xdotool with these arguments; true when it succeeded.
bool run_xdotool(const std::vector<std::string>& arguments);

// Gives the window the keyboard and runs each xdotool step (keys typed the way a
// person types them, through the X server's test input).
bool focus_and_type(Window window, const std::vector<std::vector<std::string>>& steps);

// Starts the program and waits for its window to be mapped.
void start_and_find_window(Display* display, const StartOptions& options, pid_t& pid,
                           Window& window);

// The whole text of a file ("" when there is none).
std::string file_text(const std::string& path);

}  // namespace quillora::testing
