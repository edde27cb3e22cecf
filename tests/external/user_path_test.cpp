// The user's own path through the real binary: started as a desktop starts it,
// the server's address typed into the connect page key by key and sent with
// Return, the program ended the ways users end it, and started again as a new
// process. The server is a loopback HTTPS server in a thread of this test; its
// self-made certificate is one the user trusted earlier, in the program's own
// trust file.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/certificate_trust.h"
#include "app/durable_file.h"
#include "app/failure_page.h"
#include "tests/engine/https_server.h"
#include "tests/helpers/processes.h"
#include "tests/helpers/wait_for.h"

// After gtest: Xlib's macros (None, Bool, ...) would break its templates.
#include "tests/external/real_program.h"

namespace {

using namespace std::chrono_literals;
using namespace quillora::testing;

struct Request {
    std::string path;
    std::string cookie;
};

// The HTTPS server on a thread and main loop of its own, so that it answers
// while the test waits for the program.
class ServerThread {
  public:
    // With the server's self-made certificate, or with `certificate`.
    explicit ServerThread(GTlsCertificate* certificate = nullptr) : certificate_(certificate) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    ~ServerThread() {
        in_server([this](HttpsServer&) { g_main_loop_quit(loop_); });
        thread_.join();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    bool ok() const { return !origin_.empty(); }
    const std::string& origin() const { return origin_; }
    const std::string& certificate_pem() const { return pem_; }
    const std::string& fingerprint() const { return fingerprint_; }

    // Runs `change` on the server's thread and waits for it.
    void in_server(const std::function<void(HttpsServer&)>& change) {
        struct Call {
            ServerThread* self;
            const std::function<void(HttpsServer&)>* change;
            bool done = false;
        } call{this, &change};
        g_main_context_invoke(
            context_,
            +[](gpointer data) -> gboolean {
                auto* c = static_cast<Call*>(data);
                (*c->change)(*c->self->server_);
                std::lock_guard lock(c->self->mutex_);
                c->done = true;
                c->self->ready_.notify_all();
                return G_SOURCE_REMOVE;
            },
            &call);
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return call.done; });
    }

    // Runs `react` on the server's thread for each request from now on, the
    // moment it arrives.
    void on_request(std::function<void(const std::string& path)> react) {
        std::lock_guard lock(mutex_);
        on_request_ = std::move(react);
    }

    std::vector<Request> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // The first request for `path` among those from index `from` on.
    std::optional<Request> request_for(const std::string& path, std::size_t from) {
        const std::vector<Request> all = requests();
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i].path == path) {
                return all[i];
            }
        }
        return std::nullopt;
    }

  private:
    void run() {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        {
            HttpsServer server(certificate_);
            server_ = &server;
            if (server.ok()) {
                origin_ = server.origin();
                char* pem = nullptr;
                g_object_get(server.certificate(), "certificate-pem", &pem, nullptr);
                pem_ = pem != nullptr ? pem : "";
                g_free(pem);
                GByteArray* der = nullptr;
                g_object_get(server.certificate(), "certificate", &der, nullptr);
                std::vector<std::uint8_t> digest(32);
                gsize length = digest.size();
                GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA256);
                g_checksum_update(sha, der->data, der->len);
                g_checksum_get_digest(sha, digest.data(), &length);
                g_checksum_free(sha);
                g_byte_array_unref(der);
                fingerprint_ = quillora::fingerprint_text(digest);
                server.observe_requests([this](const std::string& path, const std::string& cookie) {
                    std::lock_guard lock(mutex_);
                    requests_.push_back({path, cookie});
                    if (on_request_) {
                        on_request_(path);
                    }
                });
            }
            {
                std::lock_guard lock(mutex_);
                started_ = true;
            }
            ready_.notify_all();
            g_main_loop_run(loop_);
            server_ = nullptr;
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    GTlsCertificate* certificate_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    HttpsServer* server_ = nullptr;
    std::string origin_;
    std::string pem_;
    std::string fingerprint_;
    std::vector<Request> requests_;
    std::function<void(const std::string& path)> on_request_;
};

// What an earlier run left when the user pressed "Trust this certificate" for
// this server: the program lets its certificate through from the first load on.
void trust_server(const std::string& home, const ServerThread& server) {
    const std::string data = home + "/.local/share/quillora";
    std::filesystem::create_directories(data);
    quillora::CertificateTrust trust;
    trust.trust("127.0.0.1", server.fingerprint(), server.certificate_pem());
    trust.trust("localhost", server.fingerprint(), server.certificate_pem());
    ASSERT_FALSE(quillora::write_file_synced(
        data + "/" + std::string(quillora::kTrustedCertificatesFileName), trust.serialize()));
}

// Starts the program with `home` and waits until the connect page shows.
void start_at_connect_page(Display* display, const std::string& home, pid_t& pid, Window& window) {
    ASSERT_NO_FATAL_FAILURE(start_and_find_window(display, {.home = home}, pid, window));
    ASSERT_TRUE(wait_for([&] { return shows_the_page(display, window); }, 30s))
        << "the connect page never showed";
}

// Types `address` over whatever the field holds, a key every 40 ms, then presses
// Return. With no address, Return alone sends the saved one. The field has the
// focus from the start, as a user who types at once finds it.
bool connect(Window window, const std::string& address = "") {
    std::vector<std::vector<std::string>> steps;
    if (!address.empty()) {
        steps.push_back({"key", "--delay", "60", "ctrl+a"});
        steps.push_back({"type", "--delay", "40", address});
    }
    steps.push_back({"key", "--delay", "60", "Return"});
    return focus_and_type(window, steps);
}

// A page that logs the user in the ways media servers do: a cookie from the
// server that lasts a day, one that lasts the session, and one the page's
// script sets with max-age. It tells the server when its script has run.
void serve_login_page(ServerThread& server, int run) {
    const std::string n = std::to_string(run);
    server.in_server([&](HttpsServer& s) {
        s.set_page("/",
                   "<!doctype html><title>Media Server Home</title><script>"
                   "document.cookie = 'js=j" +
                       n +
                       "; max-age=86400; path=/; secure';"
                       "fetch('/logged-in-" +
                       n + "');</script>",
                   "text/html",
                   {{"Set-Cookie", "session=s" + n + "; Max-Age=86400; Path=/; Secure; HttpOnly"},
                    {"Set-Cookie", "tmp=t" + n + "; Path=/; Secure"}});
    });
}

TEST(UserPath, TheServersLoginSurvivesEveryWayOfEndingTheProgram) {
    XConnection x;
    ServerThread server;
    ASSERT_TRUE(server.ok());
    const std::string home = fresh_home();
    ASSERT_NO_FATAL_FAILURE(trust_server(home, server));

    enum class Ending { CtrlQ, CloseWindowKey, WindowManager, Killed };
    const std::vector<std::pair<Ending, const char*>> endings = {
        {Ending::CtrlQ, "Ctrl+Q"},
        {Ending::CloseWindowKey, "Close Window (Ctrl+W)"},
        {Ending::WindowManager, "the window manager's close"},
        {Ending::Killed, "SIGKILL 5 s after the login"},
    };
    // One run more than there are endings: the last only checks.
    for (std::size_t run = 0; run <= endings.size(); ++run) {
        SCOPED_TRACE(run == 0 ? std::string("first start")
                              : std::string("after ") + endings[run - 1].second);
        serve_login_page(server, static_cast<int>(run));
        const std::size_t from = server.requests().size();
        pid_t pid = 0;
        Window window = 0;
        ASSERT_NO_FATAL_FAILURE(start_at_connect_page(x.display, home, pid, window));
        ASSERT_TRUE(connect(window, run == 0 ? server.origin() + "/" : ""));
        const std::string logged_in = "/logged-in-" + std::to_string(run);
        if (!wait_for([&] { return server.request_for(logged_in, from).has_value(); }, 30s)) {
            save_window_image(x.display, window, "login-run-" + std::to_string(run));
            FAIL() << "the server's page never ran";
        }
        const std::optional<Request> page = server.request_for("/", from);
        ASSERT_TRUE(page);
        if (run > 0) {
            const std::string before = std::to_string(run - 1);
            EXPECT_NE(page->cookie.find("session=s" + before), std::string::npos) << page->cookie;
            EXPECT_NE(page->cookie.find("js=j" + before), std::string::npos) << page->cookie;
            EXPECT_EQ(page->cookie.find("tmp="), std::string::npos)
                << "a session cookie outlived the run: " << page->cookie;
        } else {
            EXPECT_EQ(page->cookie, "");
        }
        if (run == endings.size()) {
            ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
            EXPECT_EQ(wait_exit(pid, 15s), 0);
            break;
        }
        switch (endings[run].first) {
            case Ending::CtrlQ:
                ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
                EXPECT_EQ(wait_exit(pid, 15s), 0);
                break;
            case Ending::CloseWindowKey:
                ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+w"}}));
                EXPECT_EQ(wait_exit(pid, 15s), 0);
                break;
            case Ending::WindowManager:
                send_delete_window(x.display, window);
                EXPECT_EQ(wait_exit(pid, 15s), 0);
                break;
            case Ending::Killed:
                std::this_thread::sleep_for(5s);
                kill(pid, SIGKILL);
                EXPECT_EQ(wait_exit(pid, 15s), 1000 + SIGKILL);
                break;
        }
        // The engine's helper processes end with the program, a moment after it.
        std::this_thread::sleep_for(1s);
    }
    // The database is the user's alone.
    const auto rights =
        std::filesystem::status(home + "/.local/share/quillora/cookies.sqlite").permissions();
    EXPECT_EQ(rights & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::remove_all(home);
}

// The page's content processes killed twice, 1.5 s apart: the second kill lands
// on the process that replaced the first, maybe while it is still starting. The
// program lives on, the page comes back after each, and a quit ends it with
// status 0.
TEST(UserPath, APageWhoseProcessesAreKilledTwiceComesBackEveryTime) {
    XConnection x;
    ServerThread server;
    ASSERT_TRUE(server.ok());
    const std::string home = fresh_home();
    ASSERT_NO_FATAL_FAILURE(trust_server(home, server));
    // Each time the page's script runs, it says so.
    server.in_server([](HttpsServer& s) {
        s.set_page("/",
                   "<!doctype html><title>Media Server Home</title><script>"
                   "fetch('/ran?' + Math.random());</script>");
    });
    auto runs_since = [&](std::size_t from) {
        std::size_t count = 0;
        const std::vector<Request> all = server.requests();
        for (std::size_t i = from; i < all.size(); ++i) {
            count += all[i].path == "/ran" ? 1 : 0;
        }
        return count;
    };
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pid = 0;
        Window window = 0;
        std::size_t from = server.requests().size();
        ASSERT_NO_FATAL_FAILURE(start_at_connect_page(x.display, home, pid, window));
        ASSERT_TRUE(connect(window, round == 0 ? server.origin() + "/" : ""));
        ASSERT_TRUE(wait_for([&] { return runs_since(from) > 0; }, 30s)) << "the page never ran";
        std::this_thread::sleep_for(1s);
        for (int kill_number = 0; kill_number < 2; ++kill_number) {
            from = server.requests().size();
            const std::vector<pid_t> victims = web_processes_under(pid);
            ASSERT_FALSE(victims.empty());
            for (const pid_t victim : victims) {
                kill(victim, SIGKILL);
            }
            std::this_thread::sleep_for(1500ms);
        }
        // After the second kill the page comes back once more.
        const bool back = wait_for([&] { return runs_since(from) > 0; }, 30s);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0)
            << "the program ended: " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
        if (!back) {
            save_window_image(x.display, window, "killed-twice-" + std::to_string(round));
            ADD_FAILURE() << "the page did not come back after the second kill";
        }
        ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
        EXPECT_EQ(wait_exit(pid, 15s), 0);
        std::this_thread::sleep_for(500ms);
    }
    std::filesystem::remove_all(home);
}

// The program's resident memory, in MiB.
double resident_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return 0;
}

// 50,000 bridge requests with a made-up key, from the server's page itself and
// from a frame of another origin inside it: neither flood leaves the program much
// bigger. It weighs the program as users get it, so the package check runs it
// against the installed release build.
TEST(UserPath, FloodsOfRefusedRequestsLeaveTheProgramSmall) {
    XConnection x;
    ServerThread server;
    ASSERT_TRUE(server.ok());
    const std::string home = fresh_home();
    ASSERT_NO_FATAL_FAILURE(trust_server(home, server));
    const std::string port = server.origin().substr(server.origin().rfind(':') + 1);
    const std::string flood = R"(<script>
(async () => {
  let ended = 0;
  const headers = { 'Content-Type': 'application/json', 'Ipc-Invoke-Key': 'WRONGwrongWRONGwrong',
                    'Ipc-Callback': '1', 'Ipc-Error': '2' };
  for (let sent = 0; sent < 50000;) {
    for (let i = 0; i < 500; i++, sent++) {
      fetch('ipc://localhost/greet', { method: 'POST', body: '{}', headers })
        .then(() => ended++, () => ended++);
    }
    await new Promise(r => setTimeout(r, 0));
  }
  while (ended < 50000 - 64) await new Promise(r => setTimeout(r, 100));
  fetch('https://127.0.0.1:)" +
                              port + R"(/flood-done', { mode: 'no-cors' });
})();
</script>)";
    server.in_server([&](HttpsServer& s) {
        s.set_page("/page", "<!doctype html><title>page</title>" + flood);
        s.set_page("/framed",
                   "<!doctype html><title>framed</title><iframe src='https://localhost:" + port +
                       "/frame'></iframe>");
        s.set_page("/frame", "<!doctype html>" + flood);
    });
    for (const std::string path : {"/page", "/framed"}) {
        SCOPED_TRACE(path);
        pid_t pid = 0;
        Window window = 0;
        const std::size_t from = server.requests().size();
        ASSERT_NO_FATAL_FAILURE(start_at_connect_page(x.display, home, pid, window));
        std::this_thread::sleep_for(2s);
        const double before = resident_mib(pid);
        ASSERT_TRUE(connect(window, server.origin() + path));
        ASSERT_TRUE(
            wait_for([&] { return server.request_for("/flood-done", from).has_value(); }, 240s));
        const double after = resident_mib(pid);
        std::this_thread::sleep_for(5s);
        const double later = resident_mib(pid);
        std::printf("%s: %.0f MiB before, %.0f MiB after the flood, %.0f MiB 5 s later\n",
                    path.c_str(), before, after, later);
        // Measured: about 15 MiB for either, against the release build.
        EXPECT_LT(after - before, 64);
        EXPECT_LT(later - before, 64);
        ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
        EXPECT_EQ(wait_exit(pid, 15s), 0);
        std::this_thread::sleep_for(500ms);
    }
    std::filesystem::remove_all(home);
}

// Both cores kept busy for as long as it lives.
class BusyLoops {
  public:
    BusyLoops() {
        for (pid_t& pid : pids_) {
            pid = fork();
            if (pid == 0) {
                execlp("sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
                _exit(127);
            }
        }
    }
    ~BusyLoops() {
        for (const pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

  private:
    pid_t pids_[2] = {};
};

// The next start: Return alone connects to `path`, typed in the run before
// (counted in `kept`), and Ctrl+Q then ends the program with status 0.
void expect_the_next_start_reaches(Display* display, const std::string& home, ServerThread& server,
                                   const std::string& path, const std::string& shot, int& kept) {
    const std::size_t from = server.requests().size();
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_at_connect_page(display, home, pid, window));
    ASSERT_TRUE(connect(window));
    if (wait_for([&] { return server.request_for(path, from).has_value(); }, 20s)) {
        ++kept;
    } else {
        save_window_image(display, window, shot + "-" + path.substr(1, path.size() - 2));
        ADD_FAILURE() << "the address typed before " << path << " was lost";
    }
    ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
    EXPECT_EQ(wait_exit(pid, 15s), 0);
    std::this_thread::sleep_for(500ms);
}

// Ten starts while both cores are busy, each at the connect page, where
// `connect_and_end` types an address of the run's own (`path`) and ends the
// program; the next start must send that address with Return alone, every time.
// `shot` names the window images of a run that lost it.
void expect_each_address_kept_under_load(
    const std::string& prefix, const std::string& shot,
    const std::function<void(ServerThread&, pid_t, Window, const std::string& path)>&
        connect_and_end) {
    XConnection x;
    ServerThread server;
    ASSERT_TRUE(server.ok());
    const std::string home = fresh_home();
    ASSERT_NO_FATAL_FAILURE(trust_server(home, server));
    BusyLoops busy;

    constexpr int kRuns = 10;
    int kept = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string path = "/" + prefix + "-" + std::to_string(run) + "/";
        pid_t pid = 0;
        Window window = 0;
        ASSERT_NO_FATAL_FAILURE(start_at_connect_page(x.display, home, pid, window));
        ASSERT_NO_FATAL_FAILURE(connect_and_end(server, pid, window, path));
        ASSERT_NO_FATAL_FAILURE(
            expect_the_next_start_reaches(x.display, home, server, path, shot, kept));
    }
    EXPECT_EQ(kept, kRuns);
    std::filesystem::remove_all(home);
}

// Ctrl+Q a tenth of a second after Return: the page still gets the keys typed
// before it and saves the address, and the program still ends promptly.
// It times the program as users get it, so the package check runs it against the
// installed release build: in the sanitizer build the window hands the page a key
// in 25 to 70 ms (the release build in a few), and typed keys pile up behind the
// page for longer than a quit waits.
TEST(UserPath, QuittingRightAfterConnectKeepsTheAddressUnderLoad) {
    expect_each_address_kept_under_load(
        "run", "quit-run",
        [](ServerThread& server, pid_t pid, Window window, const std::string& path) {
            ASSERT_TRUE(connect(window, server.origin() + path));
            std::this_thread::sleep_for(100ms);
            const auto quit_at = std::chrono::steady_clock::now();
            ASSERT_TRUE(run_xdotool({"key", "ctrl+q"}));
            EXPECT_EQ(wait_exit(pid, 15s), 0);
            const auto took = std::chrono::steady_clock::now() - quit_at;
            EXPECT_LE(took, 1500ms)
                << "quitting took " << std::chrono::duration<double>(took).count() << " s";
            std::this_thread::sleep_for(500ms);
        });
}

// SIGKILL the moment the server is asked for the address typed (a crash, the
// session ending, the power going).
TEST(UserPath, AKillAsTheServerIsAskedKeepsTheAddressUnderLoad) {
    expect_each_address_kept_under_load(
        "killed", "killed-run",
        [](ServerThread& server, pid_t pid, Window window, const std::string& path) {
            server.on_request([pid, path](const std::string& asked) {
                if (asked == path) {
                    kill(pid, SIGKILL);
                }
            });
            ASSERT_TRUE(connect(window, server.origin() + path));
            EXPECT_EQ(wait_exit(pid, 30s), 1000 + SIGKILL) << "the server was never asked";
            server.on_request({});
            // The engine's helpers end a moment after the program.
            std::this_thread::sleep_for(1s);
        });
}

// A server page stuck in a script loop, then the program ended as users end it:
// the window goes, the program ends with status 0, and none of its processes is
// left running two seconds later.
TEST(UserPath, AFrozenPageEndsWithTheProgram) {
    XConnection x;
    ServerThread server;
    ASSERT_TRUE(server.ok());
    const std::string home = fresh_home();
    ASSERT_NO_FATAL_FAILURE(trust_server(home, server));
    server.in_server([](HttpsServer& s) {
        s.set_page("/frozen/",
                   "<!doctype html><title>Busy</title><script>"
                   "addEventListener('load', () => setTimeout(() => { for (;;) {} }, 200));"
                   "</script>",
                   "text/html");
    });
    for (const bool by_key : {true, false}) {
        SCOPED_TRACE(by_key ? "Ctrl+Q" : "the window manager's close");
        const std::size_t from = server.requests().size();
        pid_t pid = 0;
        Window window = 0;
        ASSERT_NO_FATAL_FAILURE(start_at_connect_page(x.display, home, pid, window));
        ASSERT_TRUE(connect(window, server.origin() + "/frozen/"));
        ASSERT_TRUE(
            wait_for([&] { return server.request_for("/frozen/", from).has_value(); }, 30s));
        std::this_thread::sleep_for(2s);  // the page is stuck by now
        const std::vector<pid_t> family = processes_under(pid);
        EXPECT_FALSE(web_processes_under(pid).empty());
        if (by_key) {
            ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
        } else {
            send_delete_window(x.display, window);
        }
        EXPECT_EQ(wait_exit(pid, 15s), 0);
        std::this_thread::sleep_for(2s);
        for (const pid_t left : family) {
            EXPECT_FALSE(is_running(left)) << "process " << left << " outlived the program";
            if (is_running(left)) {
                kill(left, SIGKILL);
            }
        }
    }
    std::filesystem::remove_all(home);
}

// The files a command run as another account of the machine (nobody) can read,
// among `paths`; nullopt when no such command can be run here.
std::optional<std::vector<std::string>> readable_by_another_account(
    const std::vector<std::string>& paths) {
    // As root the test drops to that account itself; otherwise sudo must let it.
    std::string command =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "sudo -n -u nobody";
    command += " sh -c 'for f; do cat \"$f\" >/dev/null 2>&1 && echo \"$f\"; done; echo end' sh";
    for (const std::string& path : paths) {
        command += " '" + path + "'";
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> readable;
    bool ended = false;
    char line[4096];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        if (text == "end") {
            ended = true;
        } else {
            readable.push_back(text);
        }
    }
    if (pclose(pipe) != 0 || !ended) {
        return std::nullopt;
    }
    return readable;
}

// After a real session with a server page that keeps a token in local storage
// and IndexedDB, a cookie, and cached responses, another account on the machine
// can read none of what the program and the engine wrote, though the home is
// open to it (as Debian makes homes). A data folder an earlier version left open
// is closed at start.
TEST(UserPath, AnotherAccountCanReadNothingTheProgramKeeps) {
    XConnection x;
    ServerThread server;
    ASSERT_TRUE(server.ok());
    const std::string home = fresh_home();
    ASSERT_NO_FATAL_FAILURE(trust_server(home, server));
    const std::string data = home + "/.local/share/quillora";
    const std::string cache = home + "/.cache/quillora";
    for (const std::string& folder : {home, home + "/.local", home + "/.local/share", data}) {
        chmod(folder.c_str(), 0755);
    }
    const std::string open_file = home + "/open.txt";
    std::ofstream(open_file) << "anyone may read this";
    chmod(open_file.c_str(), 0644);
    server.in_server([](HttpsServer& s) {
        s.set_page("/app/",
                   "<!doctype html><title>Media Server</title><script>"
                   "localStorage.setItem('accessToken', 'secret-token');"
                   "document.cookie = 'js=1; max-age=86400; path=/; secure';"
                   "const open = indexedDB.open('library', 1);"
                   "open.onupgradeneeded = () => open.result.createObjectStore('items');"
                   "open.onsuccess = () => {"
                   "  const t = open.result.transaction('items', 'readwrite');"
                   "  t.objectStore('items').put('secret-token', 'token');"
                   "  t.oncomplete = () => caches.open('posters')"
                   "    .then(c => c.add('/app/poster?api_key=secret'))"
                   "    .finally(() => fetch('/app/kept'));"
                   "};</script>",
                   "text/html",
                   {{"Set-Cookie", "session=s; Max-Age=86400; Path=/; Secure; HttpOnly"}});
        s.set_page("/app/poster", "poster", "image/png", {{"Cache-Control", "max-age=86400"}});
    });
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_at_connect_page(x.display, home, pid, window));
    ASSERT_TRUE(connect(window, server.origin() + "/app/"));
    EXPECT_TRUE(wait_for([&] { return server.request_for("/app/kept", 0).has_value(); }, 30s))
        << "the server's page never finished keeping its data";
    ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
    EXPECT_EQ(wait_exit(pid, 15s), 0);
    std::this_thread::sleep_for(1s);  // the engine's helpers write as they end

    std::vector<std::string> files = {open_file};
    for (const std::string& folder : {data, cache}) {
        const auto rights = std::filesystem::status(folder).permissions();
        EXPECT_EQ(rights & std::filesystem::perms::all, std::filesystem::perms::owner_all)
            << folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    EXPECT_GT(files.size(), 5u) << "the session kept almost nothing";
    const auto readable = readable_by_another_account(files);
    ASSERT_TRUE(readable) << "no other account can be used here";
    // The open file shows that the account reads what it may.
    EXPECT_EQ(*readable, std::vector<std::string>{open_file});
    std::filesystem::remove_all(home);
}

// A server page that set 3,000 cookies (a Cookie header of some 400 KB): the
// program still quits with status 0 when Ctrl+Q follows Return at once, while
// that request is on its way.
TEST(UserPath, QuittingWithALargeCookieJarEndsCleanly) {
    XConnection x;
    ServerThread server;
    ASSERT_TRUE(server.ok());
    const std::string home = fresh_home();
    ASSERT_NO_FATAL_FAILURE(trust_server(home, server));
    server.in_server([](HttpsServer& s) {
        s.set_page("/jar/",
                   "<!doctype html><title>Media Server</title><script>"
                   "if (!document.cookie.includes('c2999=')) {"
                   "  for (let i = 0; i < 3000; i++)"
                   "    document.cookie = 'c' + i + '=' + 'v'.repeat(120) + "
                   "                      '; max-age=86400; path=/; secure';"
                   "}"
                   // To the other name of the host, which gets none of them.
                   "fetch('https://localhost:' + location.port + '/jar-set',"
                   "      {mode: 'no-cors'});</script>",
                   "text/html");
    });
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_at_connect_page(x.display, home, pid, window));
    ASSERT_TRUE(connect(window, server.origin() + "/jar/"));
    ASSERT_TRUE(wait_for([&] { return server.request_for("/jar-set", 0).has_value(); }, 60s));
    ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
    ASSERT_EQ(wait_exit(pid, 15s), 0);
    std::this_thread::sleep_for(1s);
    const auto jar = std::filesystem::file_size(home + "/.local/share/quillora/cookies.sqlite");
    EXPECT_GT(jar, 300'000u) << "the jar is not large";

    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_NO_FATAL_FAILURE(start_at_connect_page(x.display, home, pid, window));
        ASSERT_TRUE(connect(window));
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(run_xdotool({"key", "ctrl+q"}));
        EXPECT_EQ(wait_exit(pid, 15s), 0);
        std::this_thread::sleep_for(1s);
    }
    std::filesystem::remove_all(home);
}

// A session bus of its own, as each desktop session has.
class SessionBus {
  public:
    SessionBus() {
        gchar* out = nullptr;
        const gchar* argv[] = {"dbus-daemon",       "--session",     "--fork",
                               "--print-address=1", "--print-pid=1", nullptr};
        if (g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                         nullptr, &out, nullptr, nullptr, nullptr) != 0 &&
            out != nullptr) {
            std::istringstream lines(out);
            std::getline(lines, address_);
            lines >> pid_;
        }
        g_free(out);
    }
    ~SessionBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
        }
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool ok() const { return !address_.empty() && pid_ > 0; }
    std::pair<std::string, std::string> variable() const {
        return {"DBUS_SESSION_BUS_ADDRESS", address_};
    }

  private:
    std::string address_;
    pid_t pid_ = 0;
};

// Where `window` stands among the screen's top-level windows, from the bottom.
int stacking_place(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int place = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
            place = children[i] == window ? static_cast<int>(i) : place;
        }
        XFree(children);
    }
    return place;
}

// The launcher clicked again while the program runs and its page writes: on the
// same desktop session the second start hands itself to the running program,
// whose window comes to the front, and ends with status 0; on another session
// (the same home reached from a second login) it says so and ends with status 1.
// Neither opens a window, and nothing the running page wrote is lost.
TEST(UserPath, ASecondStartBringsBackTheRunningWindowAndLosesNothing) {
    XConnection x;
    ServerThread server;
    ASSERT_TRUE(server.ok());
    SessionBus desktop;
    SessionBus other_desktop;
    ASSERT_TRUE(desktop.ok() && other_desktop.ok());
    const std::string home = fresh_home();
    ASSERT_NO_FATAL_FAILURE(trust_server(home, server));
    // The page keeps 300 items, one every 20 ms; on a later start it says how
    // many it finds.
    server.in_server([](HttpsServer& s) {
        s.set_page("/",
                   "<!doctype html><title>Media Server Home</title><script>"
                   "if (localStorage.getItem('done')) {"
                   "  fetch('/found-' + (localStorage.length - 1));"
                   "} else {"
                   "  let n = 0;"
                   "  const timer = setInterval(() => {"
                   "    localStorage.setItem('item-' + n, 'x'.repeat(100));"
                   "    if (++n === 300) {"
                   "      clearInterval(timer);"
                   "      localStorage.setItem('done', '1');"
                   "      fetch('/written');"
                   "    }"
                   "  }, 20);"
                   "}</script>");
    });
    const StartOptions on_desktop{.home = home, .environment = {desktop.variable()}};
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_and_find_window(x.display, on_desktop, pid, window));
    ASSERT_TRUE(wait_for([&] { return shows_the_page(x.display, window); }, 30s));
    ASSERT_TRUE(connect(window, server.origin() + "/"));

    // Another window over it, as when the user went on elsewhere.
    const Window cover =
        XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, 1600, 1000, 0, 0, 0);
    XMapRaised(x.display, cover);
    XSync(x.display, False);
    ASSERT_LT(stacking_place(x.display, window), stacking_place(x.display, cover));

    const pid_t again = start_program(on_desktop);
    std::optional<Window> second_window;
    const bool ended = wait_for(
        [&] {
            if (const Window w = window_of(x.display, again); w != 0) {
                second_window = w;
            }
            return !is_running(again);
        },
        15s);
    EXPECT_TRUE(ended) << "the second start runs on";
    EXPECT_EQ(wait_exit(again, 1s), 0);
    EXPECT_FALSE(second_window) << "the second start opened a window";
    EXPECT_TRUE(wait_for(
        [&] {
            XSync(x.display, False);
            return stacking_place(x.display, window) > stacking_place(x.display, cover);
        },
        5s))
        << "the running window stayed behind";

    const std::string said = home + "/second-start.err";
    const pid_t elsewhere = start_program(
        {.home = home, .environment = {other_desktop.variable()}, .stderr_file = said});
    EXPECT_EQ(wait_exit(elsewhere, 15s), 1);
    EXPECT_EQ(window_of(x.display, elsewhere), 0u);
    EXPECT_NE(file_text(said).find("Quillora is already running with the folders in " + home +
                                   "/.local/share/quillora; quit that one first."),
              std::string::npos)
        << file_text(said);
    XDestroyWindow(x.display, cover);
    XSync(x.display, False);

    ASSERT_TRUE(wait_for([&] { return server.request_for("/written", 0).has_value(); }, 30s));
    ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
    EXPECT_EQ(wait_exit(pid, 15s), 0);
    std::this_thread::sleep_for(1s);

    ASSERT_NO_FATAL_FAILURE(start_and_find_window(x.display, on_desktop, pid, window));
    ASSERT_TRUE(wait_for([&] { return shows_the_page(x.display, window); }, 30s));
    ASSERT_TRUE(connect(window));
    EXPECT_TRUE(wait_for([&] { return server.request_for("/found-300", 0).has_value(); }, 30s));
    ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
    EXPECT_EQ(wait_exit(pid, 15s), 0);
    std::filesystem::remove_all(home);
}

// An authority of the test's own, and certificates it signs. The program is
// started where the system's list of authorities includes it.
class TestAuthority {
  public:
    TestAuthority() {
        char pattern[] = "/tmp/quillora-ca-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        dir_ = pattern;
        ok_ = run_openssl(
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-days", "2", "-subj", "/CN=Quillora Test Authority", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
             "-keyout", dir_ + "/ca.key", "-out", dir_ + "/ca.pem"});
        std::ofstream bundle(dir_ + "/bundle.crt");
        bundle << file_text("/etc/ssl/certs/ca-certificates.crt") << file_text(dir_ + "/ca.pem");
    }
    ~TestAuthority() { std::filesystem::remove_all(dir_); }
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    bool ok() const { return ok_; }

    // A certificate the authority signs for `name` (a DNS name).
    GTlsCertificate* sign(const std::string& name) {
        const std::string base = dir_ + "/" + name;
        if (!run_openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-subj", "/CN=" + name, "-addext", "subjectAltName=DNS:" + name,
                          "-keyout", base + ".key", "-out", base + ".csr"}) ||
            !run_openssl({"x509", "-req", "-in", base + ".csr", "-CA", dir_ + "/ca.pem", "-CAkey",
                          dir_ + "/ca.key", "-CAcreateserial", "-days", "2", "-copy_extensions",
                          "copyall", "-out", base + ".pem"})) {
            return nullptr;
        }
        return g_tls_certificate_new_from_files((base + ".pem").c_str(), (base + ".key").c_str(),
                                                nullptr);
    }

    // What runs the program where the system trusts the authority: a mount
    // namespace of its own with the authority added to the system's list.
    std::vector<std::string> prefix() const {
        return {"unshare",
                "-rm",
                "sh",
                "-c",
                "mount --bind \"$0\" /etc/ssl/certs/ca-certificates.crt && exec \"$@\"",
                dir_ + "/bundle.crt"};
    }

  private:
    std::string dir_;
    bool ok_ = false;
};

// Whether the failure page on show lets the user trust the certificate: the
// user reads it, takes the keyboard path to the trust button and presses
// Return. True when that reached `server`.
bool keys_trust(Window window, ServerThread& server) {
    const std::size_t before = server.requests().size();
    std::this_thread::sleep_for(1500ms);
    if (!focus_and_type(window, {{"key", "--delay", "300", "shift+Tab"},
                                 {"key", "--delay", "300", "Return"}})) {
        return false;
    }
    return wait_for([&] { return server.requests().size() > before; }, 5s);
}

// A server the system trusts that asked for strict transport, then showing a
// certificate of its own making (someone in between): no way past it. A
// certificate an authority signed for another name: no lasting trust either.
// The same keys still trust a self-made certificate on a host that never asked.
TEST(UserPath, NoTrustIsOfferedForAStrictHostOrACertificateAnAuthoritySigned) {
    XConnection x;
    TestAuthority authority;
    ASSERT_TRUE(authority.ok());
    GTlsCertificate* signed_for_localhost = authority.sign("localhost");
    GTlsCertificate* signed_for_another = authority.sign("media.example");
    ASSERT_NE(signed_for_localhost, nullptr);
    ASSERT_NE(signed_for_another, nullptr);
    ServerThread strict(signed_for_localhost);
    ServerThread in_between;
    ServerThread other_name(signed_for_another);
    ServerThread own_certificate;
    ASSERT_TRUE(strict.ok() && in_between.ok() && other_name.ok() && own_certificate.ok());
    strict.in_server([](HttpsServer& s) {
        s.set_page("/", "<!doctype html><title>Media Server Home</title>", "text/html",
                   {{"Strict-Transport-Security", "max-age=86400"}});
    });
    const auto port_of = [](const ServerThread& s) {
        return s.origin().substr(s.origin().rfind(':') + 1);
    };

    const std::string home = fresh_home();
    pid_t pid = 0;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(start_and_find_window(
        x.display, {.home = home, .prefix = authority.prefix()}, pid, window));
    ASSERT_TRUE(wait_for([&] { return shows_the_page(x.display, window); }, 30s));
    ASSERT_TRUE(connect(window, "https://localhost:" + port_of(strict) + "/"));
    ASSERT_TRUE(wait_for([&] { return strict.request_for("/", 0).has_value(); }, 30s))
        << "the server the system trusts was never reached";
    std::this_thread::sleep_for(1s);

    ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
    ASSERT_EQ(wait_exit(pid, 15s), 0);

    // Each case in a start of its own: what the host asked is kept.
    struct Case {
        const char* name;
        std::string address;
        ServerThread* server;
        bool trustable;
    };
    const Case cases[] = {
        {"a self-made certificate on the strict host",
         "https://localhost:" + port_of(in_between) + "/", &in_between, false},
        {"an authority's certificate for another name",
         "https://127.0.0.1:" + port_of(other_name) + "/", &other_name, false},
        {"a self-made certificate on a host that never asked", own_certificate.origin() + "/",
         &own_certificate, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start_and_find_window(
            x.display, {.home = home, .prefix = authority.prefix()}, pid, window));
        ASSERT_TRUE(wait_for([&] { return shows_the_page(x.display, window); }, 30s));
        ASSERT_TRUE(connect(window, c.address));
        std::this_thread::sleep_for(2s);
        EXPECT_TRUE(c.server->requests().empty()) << "the page was shown without a word";
        EXPECT_EQ(keys_trust(window, *c.server), c.trustable);
        if (!c.trustable) {
            save_window_image(x.display, window, "no-trust-offered");
        }
        ASSERT_TRUE(focus_and_type(window, {{"key", "ctrl+q"}}));
        EXPECT_EQ(wait_exit(pid, 15s), 0);
    }
    g_object_unref(signed_for_localhost);
    g_object_unref(signed_for_another);
    std::filesystem::remove_all(home);
}

}  // namespace
