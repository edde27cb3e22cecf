// The real binary on a Wayland compositor with no X server anywhere: GTK must
// pick Wayland by itself, and the window must come up named for its launcher
// and showing the page.

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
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

#include "tests/helpers/wait_for.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Returns the new folder's path, or "" when it cannot be made; the compositor's constructor checks
// for that empty path.
std::string temporary_folder(const char* name) {
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs the writable buffer of `pattern`.
    const char* dir = mkdtemp(pattern.data());
    return dir != nullptr ? dir : "";
}

using quillora::testing::wait_for;

std::string read_file(const std::string& path) {
    // A file that does not exist yet reads as "", which lets callers poll a log before the child
    // has created it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts `argv` with the given environment changes, its output in `log`.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::vector<std::string>& unset, const std::string& log,
            const std::string& directory = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        // Removal comes before setting, so a name in both lists ends up with the value from
        // `environment`.
        for (const std::string& name : unset) {
            unsetenv(name.c_str());
        }
        for (const std::string& entry : environment) {
            // Splits at the first '=', so a value may itself hold one: "A=b=c" sets A to "b=c".
            const auto equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        // The folder changes before the log is opened, so a relative log path would be resolved
        // inside `directory`.
        if (!directory.empty() && chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        std::FILE* out = std::fopen(log.c_str(), "w");
        if (out != nullptr) {
            // Both descriptors share one open file and its offset, so output and errors append
            // after each other instead of overwriting.
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        // execvp finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp fails. _exit skips the exit handlers and stdio flushing that the
        // child inherited from the test process.
        _exit(127);
    }
    return pid;
}

// Asks with SIGTERM, allows 10 seconds, then forces the end with SIGKILL. Both paths collect the
// child so that no zombie remains. The guard matters because kill with -1 would signal every
// process the user may signal.
void stop(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
}

// True when the PNG shows both the card's and the button's colours.
bool screenshot_shows_the_page(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it. libpng
    // converts whatever the file holds to three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        return false;
    }
    bool card = false, button = false;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        // Packs the bytes in red, green, blue order: 0x10, 0x18, 0x2b become 0x10182b. Matches are
        // exact, and one pixel of each colour anywhere is enough.
        const unsigned rgb = (pixels[i] << 16u) | (pixels[i + 1] << 8u) | pixels[i + 2];
        card = card || rgb == 0x10182b;
        button = button || rgb == 0x6256f5;
    }
    return card && button;
}

// Owns a private runtime folder and the weston process working in it, both for the object's
// lifetime. Callers check ready() before connecting, since construction reports failure only
// through that flag.
class Compositor {
  public:
    Compositor() {
        if (runtime_.empty()) {
            return;
        }
        chmod(runtime_.c_str(), 0700);
        // The headless back end draws with pixman so that screenshots have pixels;
        // --debug offers the screenshot protocol.
        pid_ =
            spawn({"weston", "--backend=headless-backend.so", "--use-pixman", "--socket=" + socket_,
                   "--idle-time=0", "--width=1600", "--height=1000", "--debug"},
                  {"XDG_RUNTIME_DIR=" + runtime_}, {"DISPLAY", "WAYLAND_DISPLAY"},
                  runtime_ + "/weston.log");
        // The socket file's appearance is the sign that clients can connect; after 20 seconds
        // without it, ready_ stays false.
        ready_ = wait_for([&] { return fs::exists(runtime_ + "/" + socket_); }, 20s);
    }
    ~Compositor() {
        // The process goes first because its socket and log live in the folder removed next.
        stop(pid_);
        std::error_code ignored;
        fs::remove_all(runtime_, ignored);
    }
    // A copy would stop the same process and delete the same folder a second time.
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool ready() const { return ready_; }
    const std::string& runtime() const { return runtime_; }
    const std::string& socket() const { return socket_; }
    std::string log() const { return read_file(runtime_ + "/weston.log"); }

    // Takes a screenshot of the whole output and returns its path, or "".
    std::string screenshot() const {
        const std::string folder = runtime_ + "/shots";
        fs::create_directories(folder);
        // Emptying the folder first means that whatever file turns up afterwards belongs to this
        // call, so its name need not be known.
        for (const auto& old : fs::directory_iterator(folder)) {
            fs::remove(old.path());
        }
        // The tool runs inside `folder`, where the loop below looks for its output.
        const pid_t pid = spawn({"weston-screenshooter"},
                                {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + socket_},
                                {"DISPLAY"}, runtime_ + "/screenshooter.log", folder);
        int status = 0;
        // Waiting for the exit keeps a half-written image from being returned.
        if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15s)) {
            stop(pid);
            return "";
        }
        for (const auto& shot : fs::directory_iterator(folder)) {
            return shot.path();
        }
        return "";
    }

  private:
    std::string runtime_ = temporary_folder("quillora-wayland");
    std::string socket_ = "wayland-quillora";
    // Stays -1 when the constructor returns early, which makes stop() in the destructor do
    // nothing.
    pid_t pid_ = -1;
    bool ready_ = false;
};

TEST(Wayland, RunsNativelyNamedForItsLauncherAndShowsThePage) {
    Compositor compositor;
    // Ends the test here on failure, before a program is started that would need stopping.
    ASSERT_TRUE(compositor.ready()) << compositor.log();

    const std::string home = temporary_folder("quillora-wayland-home");
    const std::string log = home + "/program.log";
    // No DISPLAY and no GDK_BACKEND: GTK chooses. WAYLAND_DEBUG logs what the
    // program says to the compositor.
    const pid_t program =
        spawn({QUILLORA_BINARY},
              {"XDG_RUNTIME_DIR=" + compositor.runtime(), "WAYLAND_DISPLAY=" + compositor.socket(),
               "HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
               "XDG_CACHE_HOME=" + home + "/.cache", "WAYLAND_DEBUG=1"},
              {"DISPLAY", "GDK_BACKEND"}, log);

    // The protocol trace reaches the log through the redirected error output. EXPECT rather than
    // ASSERT lets the test go on to its cleanup.
    EXPECT_TRUE(wait_for(
        [&] {
            return read_file(log).find("xdg_toplevel@") != std::string::npos &&
                   read_file(log).find(".set_app_id(\"com.quillora.client\")") != std::string::npos;
        },
        30s))
        << "no Wayland toplevel with the application id";

    std::string shot;
    EXPECT_TRUE(wait_for(
        [&] {
            // Each try takes a new screenshot, as the window may be up before the page is drawn.
            shot = compositor.screenshot();
            return !shot.empty() && screenshot_shows_the_page(shot);
        },
        60s))
        << "the page never showed on the compositor's output";

    int status = 0;
    // With WNOHANG, 0 means the child is still running. This has to come before stop(), which ends
    // it.
    EXPECT_EQ(waitpid(program, &status, WNOHANG), 0) << "the program ended early:\n"
                                                     << read_file(log).substr(0, 4000);
    // The client ends while the compositor is still up; the latter is destroyed when the test
    // returns.
    stop(program);
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

}  // namespace
