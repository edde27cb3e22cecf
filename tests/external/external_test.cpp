// The real binary, started and stopped from outside as a desktop would.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/icon.h"
#include "tests/helpers/wait_for.h"

// After gtest: Xlib's macros (None, Bool, ...) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/external/real_program.h"

namespace {

using namespace std::chrono_literals;
using namespace quillora::testing;

std::string link_of(pid_t pid, int fd) {
    char buffer[256] = {};
    const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

// A TCP port on the loopback address that only notes who knocks: enough to see
// the program head for a saved https address (its TLS hello arrives first).
class LoopbackListener {
  public:
    LoopbackListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    unsigned port() const { return port_; }

    // Waits for one connection and returns the first byte it sends, or -1.
    int first_byte_of_next_connection(std::chrono::milliseconds limit) const {
        pollfd waiting{fd_, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(limit.count())) != 1) {
            return -1;
        }
        const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return -1;
        }
        pollfd reading{client, POLLIN, 0};
        unsigned char byte = 0;
        const bool got = poll(&reading, 1, 10000) == 1 && recv(client, &byte, 1, 0) == 1;
        close(client);
        return got ? byte : -1;
    }

    // Accepts and drops every connection that is waiting: what an earlier run,
    // or the engine retrying after a refused handshake, left behind.
    void drop_waiting_connections() const {
        pollfd waiting{fd_, POLLIN, 0};
        while (poll(&waiting, 1, 0) == 1) {
            const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                return;
            }
            close(client);
        }
    }

  private:
    int fd_ = -1;
    unsigned port_ = 0;
};

// The instance and class names of the window's WM_CLASS.
std::pair<std::string, std::string> wm_class_of(Display* display, Window window) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) {
        return {};
    }
    std::pair<std::string, std::string> names{hint.res_name != nullptr ? hint.res_name : "",
                                              hint.res_class != nullptr ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
}

// The value of `key` in the desktop entry's main group.
std::string desktop_entry_value(const std::string& path, const std::string& key) {
    std::ifstream entry(path);
    std::string line;
    while (std::getline(entry, line)) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

TEST(RealProgram, StartsWithClosedStandardStreamsPaintsAndClosesLikeAWindowManagerAsks) {
    XConnection x;
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(
        start_and_find_window(x.display, {.close_standard_descriptors = true}, pid, window));
    EXPECT_TRUE(wait_for([&] { return shows_the_page(x.display, window); }, 30s))
        << "the page never appeared in the window";
    for (int fd = 0; fd <= 2; ++fd) {
        EXPECT_EQ(link_of(pid, fd), "/dev/null") << "descriptor " << fd;
    }
    send_delete_window(x.display, window);
    EXPECT_EQ(wait_exit(pid, 15s), 0);
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// On a machine without the usual decoders the program still starts, and says once
// which packages would bring them; with them, it says nothing of the kind.
TEST(RealProgram, NamesThePackagesOfMissingDecodersOnce) {
    const std::string hint = "gstreamer1.0-libav";
    const std::string empty_plugins = fresh_home();
    for (const bool decoders : {true, false}) {
        SCOPED_TRACE(decoders ? "with the decoders" : "without any GStreamer plugin");
        XConnection x;
        StartOptions options;
        options.stderr_file = options.home + "/stderr.txt";
        if (!decoders) {
            options.environment = {{"GST_PLUGIN_SYSTEM_PATH_1_0", empty_plugins},
                                   {"GST_PLUGIN_PATH_1_0", empty_plugins},
                                   {"GST_REGISTRY_1_0", options.home + "/registry.bin"}};
        }
        pid_t pid = 0;
        Window window = 0;
        ASSERT_NO_FATAL_FAILURE(start_and_find_window(x.display, options, pid, window));
        EXPECT_TRUE(wait_for([&] { return shows_the_page(x.display, window); }, 30s));
        // The check starts five seconds after the page has loaded.
        if (decoders) {
            std::this_thread::sleep_for(8s);
        } else {
            EXPECT_TRUE(
                wait_for([&] { return count_of(file_text(options.stderr_file), hint) > 0; }, 15s));
        }
        std::this_thread::sleep_for(1s);  // a second line would come by now
        send_delete_window(x.display, window);
        EXPECT_EQ(wait_exit(pid, 15s), 0);
        const std::string output = file_text(options.stderr_file);
        EXPECT_EQ(count_of(output, hint), decoders ? 0u : 1u) << output;
        if (!decoders) {
            EXPECT_EQ(count_of(output, "no decoder for H.264 video and AAC audio"), 1u) << output;
        }
    }
}

// Folders that are files, or no display at all: the program ends at once with
// status 1 and one line that names the cause, instead of a trap from the engine's
// sandbox or GTK's bare "cannot open display: ".
TEST(RealProgram, ABrokenEnvironmentEndsWithStatusOneAndOneLineNamingTheCause) {
    const std::string home = fresh_home();
    const std::string file = home + "/a-file";
    std::ofstream(file) << "not a folder";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"HOME",
         {{"HOME", file}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", ""}, {"XDG_CONFIG_HOME", ""}},
         "quillora: cannot use the data folder " + file + "/.local/share/quillora: "},
        {"XDG_DATA_HOME",
         {{"XDG_DATA_HOME", file}},
         "quillora: cannot use the data folder " + file + "/quillora: "},
        {"XDG_CACHE_HOME",
         {{"XDG_CACHE_HOME", file}},
         "quillora: cannot use the cache folder " + file + "/quillora: "},
        {"XDG_CONFIG_HOME",
         {{"XDG_CONFIG_HOME", file}},
         "quillora: cannot use the configuration folder " + file + ": "},
        {"no display",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
         "quillora: cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartOptions options;
        options.home = home;
        options.environment = c.environment;
        options.stderr_file = home + "/stderr.txt";
        const pid_t pid = start_program(options);
        EXPECT_EQ(wait_exit(pid, 15s), 1);
        const std::string output = file_text(options.stderr_file);
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        EXPECT_EQ(count_of(output, "\n"), 1u) << "one line: " << output;
    }
}

// A home on a read-only disk, with no data folder yet: the program cannot make
// one, and runs anyway, as it does on an existing read-only data folder: the
// connect page shows, one line says nothing new will be kept, and a close ends
// it with status 0.
TEST(RealProgram, AReadOnlyHomeWithoutADataFolderRunsAndSaysItKeepsNothing) {
    XConnection x;
    StartOptions options;
    const std::string outside = options.home;
    options.home = outside + "/read-only";
    std::filesystem::create_directory(options.home);
    options.stderr_file = outside + "/stderr.txt";
    options.environment = {{"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", ""}, {"XDG_CONFIG_HOME", ""}};
    options.prefix = {
        "unshare", "-rm", "sh", "-c", "mount -t tmpfs -o ro tmpfs \"$HOME\" && exec \"$@\"", "sh"};
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_and_find_window(x.display, options, pid, window));
    EXPECT_TRUE(wait_for([&] { return shows_the_page(x.display, window); }, 30s));
    send_delete_window(x.display, window);
    EXPECT_EQ(wait_exit(pid, 15s), 0);
    const std::string output = file_text(options.stderr_file);
    EXPECT_EQ(count_of(output, "quillora: cannot write in the data folder " + options.home +
                                   "/.local/share/quillora (Read-only file system); what you "
                                   "save now will not be kept\n"),
              1u)
        << output;
    EXPECT_EQ(count_of(output, "cannot use the"), 0u) << output;
}

TEST(RealProgram, ABrokenPipeDoesNotEndIt) {
    XConnection x;
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_and_find_window(x.display, {}, pid, window));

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

// GTK on its own would hand the window manager an icon from the icon theme, if
// any; the window carries the program's own pixels instead.
TEST(RealProgram, WindowCarriesTheCompiledInIcon) {
    XConnection x;
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_and_find_window(x.display, {}, pid, window));

    const quillora::IconImage icon = quillora::default_window_icon();
    std::vector<unsigned long> expected{icon.width, icon.height};
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        expected.push_back((static_cast<unsigned long>(icon.rgba[i + 3]) << 24) |
                           (static_cast<unsigned long>(icon.rgba[i]) << 16) |
                           (static_cast<unsigned long>(icon.rgba[i + 1]) << 8) | icon.rgba[i + 2]);
    }
    std::vector<unsigned long> shown;
    const Atom property = XInternAtom(x.display, "_NET_WM_ICON", False);
    EXPECT_TRUE(wait_for(
        [&] {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(x.display, window, property, 0, 1 << 20, False, XA_CARDINAL,
                                   &type, &format, &items, &after, &data) != Success ||
                data == nullptr) {
                return false;
            }
            // Format-32 items come back one to a long, sign-extended from 32 bits.
            const auto* longs = reinterpret_cast<unsigned long*>(data);
            shown.clear();
            for (unsigned long i = 0; i < items; ++i) {
                shown.push_back(longs[i] & 0xffffffffUL);
            }
            XFree(data);
            return !shown.empty();
        },
        10s));
    EXPECT_EQ(shown, expected);

    send_delete_window(x.display, window);
    EXPECT_EQ(wait_exit(pid, 15s), 0);
}

// The saved address lives in the engine's store, which GTK and the engine name
// after the program. Started through a link with another name, the program
// must still find it, and its windows must still match the launcher's entry.
TEST(RealProgram, FindsTheSavedAddressWhenStartedUnderAnotherName) {
    XConnection x;
    LoopbackListener server;
    ASSERT_NE(server.port(), 0u);
    const std::string address = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    const std::string home = fresh_home();
    constexpr unsigned char kTlsHandshake = 0x16;

    // First run, under the program's own name: type the address and connect.
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_and_find_window(x.display, {.home = home}, pid, window));
    ASSERT_TRUE(wait_for([&] { return shows_the_page(x.display, window); }, 30s));
    // The field has the focus from the start.
    ASSERT_TRUE(focus_and_type(
        window, {{"type", "--delay", "60", address}, {"key", "--delay", "60", "Return"}}));
    if (server.first_byte_of_next_connection(30s) != kTlsHandshake) {
        save_window_image(x.display, window, "saved-address-first-run");
        ADD_FAILURE() << "the program did not connect to the typed address";
    }
    send_delete_window(x.display, window);
    ASSERT_EQ(wait_exit(pid, 15s), 0);
    // The engine's helper processes end with the program, a moment after it.
    std::this_thread::sleep_for(1s);
    server.drop_waiting_connections();

    // Second run, through a symbolic link with another name: the field comes
    // back filled in, so Enter alone connects again.
    const std::string link = home + "/media-player";
    ASSERT_EQ(symlink(program_path().c_str(), link.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(
        start_and_find_window(x.display, {.home = home, .path = link}, pid, window));
    ASSERT_TRUE(wait_for([&] { return shows_the_page(x.display, window); }, 30s));
    ASSERT_TRUE(focus_and_type(window, {{"key", "--delay", "60", "Return"}}));
    if (server.first_byte_of_next_connection(30s) != kTlsHandshake) {
        save_window_image(x.display, window, "saved-address-second-run");
        ADD_FAILURE() << "started under another name, the program had lost the saved address";
    }

    // Launchers group windows with their entry by WM_CLASS.
    const std::string expected_class = desktop_entry_value(DESKTOP_ENTRY, "StartupWMClass");
    EXPECT_FALSE(expected_class.empty());
    EXPECT_EQ(wm_class_of(x.display, window).first, expected_class);

    send_delete_window(x.display, window);
    EXPECT_EQ(wait_exit(pid, 15s), 0);
    EXPECT_TRUE(std::filesystem::exists(home + "/.local/share/quillora"));
    EXPECT_FALSE(std::filesystem::exists(home + "/.local/share/media-player"));
    std::filesystem::remove_all(home);
}

}  // namespace
