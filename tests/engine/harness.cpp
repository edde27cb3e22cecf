/*
 * Runs the real shell inside the test process and lets test steps act on its window through a
 * Driver. Program, page and steps share one thread and one GLib main context, so a wait has to
 * keep iterating that context or the page could never answer. Page state comes back through
 * Driver::js as JSON text or an "error: " string, and most helpers poll that text with wait_until;
 * keys and clicks go through the X server instead. Other helpers start this same binary again as a
 * child process and pass on what it printed.
 */
#include "harness.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "app/invoke_key.h"
#include "base/script_text.h"
#include "bridge/transport_script.h"
#include "https_server.h"
#include "platform/shell.h"
#include "x_input.h"

namespace quillora::testing {

// Tests the condition before the clock, so it runs at least once even with zero seconds, and a
// condition that holds on the last pass still counts. The limit is checked only between passes: a
// condition that itself waits, such as one calling js with 2 seconds, can overrun it by that much.
bool Driver::wait_until(const std::function<bool()>& condition, double seconds) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    // The loop blocks until something happens, as the program's own loop does; the
    // tick wakes it now and then to look at conditions no event announces.
    const guint tick = g_timeout_add(
        5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = true;
    while (!condition()) {
        if (g_get_monotonic_time() > deadline) {
            met = false;
            break;
        }
        // TRUE makes this sleep until some source is ready. Without the tick, a quiet loop could
        // sleep past the deadline and never get back to the check above.
        g_main_context_iteration(nullptr, TRUE);
    }
    // The tick's callback always asks to continue, so it would go on waking the loop after the
    // wait if it were not removed here.
    g_source_remove(tick);
    return met;
}

void Driver::pump(double seconds) {
    // The condition never holds, so the loop runs for the full time and the false result means
    // nothing.
    wait_until([] { return false; }, seconds);
}

// A view whose load has not begun yet also counts as finished. Code that has just asked for a load
// must first wait for it to start, as load and load_html do.
bool Driver::wait_for_load(double seconds) {
    return wait_until([this] { return !webkit_web_view_is_loading(view_); }, seconds);
}

void Driver::load(const std::string& uri) {
    // A navigation still under way (one that waits for a host that does not
    // answer, say) would otherwise end after the wait below and replace this load.
    webkit_web_view_stop_loading(view_);
    // Stopping is given up to 5 seconds to take effect; the new load is requested either way.
    wait_for_load(5);
    webkit_web_view_load_uri(view_, uri.c_str());
    // The load starts asynchronously; wait for it to begin before waiting for its end.
    wait_until([this] { return webkit_web_view_is_loading(view_); }, 2);
    wait_for_load();
}

void Driver::load_html(const std::string& html, const std::string& base_uri) {
    webkit_web_view_load_html(view_, html.c_str(), base_uri.c_str());
    wait_until([this] { return webkit_web_view_is_loading(view_); }, 2);
    wait_for_load();
}

// Turns WebKit's asynchronous call into a blocking one by running the main loop until the callback
// sets done. Strings come back in JSON form, quotes included: a title of Home is returned as
// "Home" with its quotes, so callers compare with json_string(...) and booleans with the bare word
// true.
std::string Driver::js(const std::string& body, double seconds) {
    struct Result {
        bool done = false;
        std::string value;
    };
    // Shared between this call and the callback because either may finish last. After a timeout
    // this function returns while the script is still pending, and the late callback then writes
    // into a Result that its own reference keeps alive.
    auto result = std::make_shared<Result>();
    auto* holder = new std::shared_ptr<Result>(result);
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
            // Takes over the heap-allocated reference, so it is freed however the callback ends.
            std::unique_ptr<std::shared_ptr<Result>> r(static_cast<std::shared_ptr<Result>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), res, &error);
            if (value == nullptr) {
                (*r)->value = std::string("error: ") + (error != nullptr ? error->message : "?");
                g_clear_error(&error);
            } else {
                // JSON has no form for undefined, so it is answered before the conversion.
                if (jsc_value_is_undefined(value)) {
                    (*r)->value = "null";
                } else {
                    char* json = jsc_value_to_json(value, 0);
                    (*r)->value = json != nullptr ? json : "null";
                    g_free(json);
                }
                g_object_unref(value);
            }
            (*r)->done = true;
        },
        holder);
    if (!wait_until([&] { return result->done; }, seconds)) {
        return "error: timed out";
    }
    return result->value;
}

void Driver::close_window() {
    gtk_window_close(window_);
}

// Each step is confirmed before the next one, since keys reach the page with a delay: focus first,
// then the field's content, and only then Return. Sending Return early could submit a half-typed
// address.
bool Driver::connect_by_typing(const std::string& address) {
    GtkWidget* view = GTK_WIDGET(view_);
    auto pump_for = [this](double s) { pump(s); };
    const std::string field = "document.getElementById('server-address')";
    if (!focus_x_window(view, pump_for)) {
        return false;
    }
    // Tab is pressed only if the field is not already active, because it would otherwise move the
    // focus away from it.
    if (js("return document.activeElement === " + field + ";") != "true") {
        press_x_key(view, "Tab", {}, pump_for);
        if (!wait_until(
                [&] { return js("return document.activeElement === " + field + ";", 2) == "true"; },
                5)) {
            return false;
        }
    }
    // Control+A selects the old content, so the first typed character replaces it and the later
    // comparison can match the address exactly.
    press_x_key(view, "a", {"Control_L"}, pump_for);
    type_x_text(view, address, pump_for);
    // The page handles keys a little after the X server delivers them.
    if (!wait_until([&] { return js("return " + field + ".value;", 2) == json_string(address); },
                    10)) {
        return false;
    }
    return press_x_key(view, "Return", {}, pump_for);
}

namespace {
// Set at the start of run_program and cleared when the shell returns. There is one per process, so
// runs cannot overlap.
std::string running_key;
}  // namespace

const std::string& current_invoke_key() {
    return running_key;
}

// Redirects descriptor 2 itself and not just the stderr stream, so output that libraries write
// straight to the descriptor is caught too. If no temporary file can be made, saved_ stays -1 and
// path_ empty, and the object captures nothing.
StderrCapture::StderrCapture() {
    char pattern[] = "/tmp/quillora-stderr-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
        return;
    }
    path_ = pattern;
    // Sends text buffered earlier to the old destination before the switch, so that it does not
    // count as captured.
    fflush(stderr);
    saved_ = dup(2);
    dup2(fd, 2);
    // Descriptor 2 now refers to the same open file, so this copy is no longer needed.
    close(fd);
}

StderrCapture::~StderrCapture() {
    if (saved_ >= 0) {
        // Must come before descriptor 2 is restored, or text still in the buffer would miss the
        // capture.
        fflush(stderr);
        const std::string captured = text();
        dup2(saved_, 2);
        close(saved_);
        if (write(2, captured.data(), captured.size()) < 0) {
            // Nothing more to do with a closed standard error.
        }
    }
    // The name is kept until now because text() opens the file by its path on each call.
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
}

std::string StderrCapture::text() {
    fflush(stderr);
    // Opening the file anew gives the reader its own position, so reading does not disturb where
    // the next error output is written.
    std::ifstream in(path_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

int run_program(const std::function<void(Driver&)>& steps) {
    return run_program(steps, kConnectTimeoutSeconds);
}

// Blocks until the shell's loop ends. That is why the hook may hold `steps` by reference and the
// idle callback may keep a pointer to it.
int run_program(const std::function<void(Driver&)>& steps, int connect_timeout_seconds) {
    std::string key = new_invoke_key();
    // Copied, and both scripts are rendered, before the key is moved into run_shell below.
    running_key = key;
    std::string script = render_transport_script(key);
    std::string relay = render_message_relay_script(key);
    platform::ShellHooks hooks;
    hooks.on_main_window = [&steps](GtkWindow* window, WebKitWebView* view) {
        // Start from the loop's top level rather than from inside window creation.
        struct Start {
            const std::function<void(Driver&)>* steps;
            GtkWindow* window;
            WebKitWebView* view;
        };
        g_idle_add_once(
            +[](gpointer data) {
                std::unique_ptr<Start> start(static_cast<Start*>(data));
                Driver driver(start->window, start->view);
                // The steps may close the window themselves. The destroy handler records that, so
                // the code afterwards does not touch a window that is gone.
                bool destroyed = false;
                const gulong handler = g_signal_connect(start->window, "destroy",
                                                        G_CALLBACK(+[](GtkWidget*, gpointer flag) {
                                                            *static_cast<bool*>(flag) = true;
                                                        }),
                                                        &destroyed);
                (*start->steps)(driver);
                if (!destroyed) {
                    // The handler points at a local variable, so it has to go before closing the
                    // window can fire it or this callback returns.
                    g_signal_handler_disconnect(start->window, handler);
                    gtk_window_close(start->window);
                }
            },
            new Start{&steps, window, view});
    };
    platform::ShellSettings settings;
    settings.connect_timeout_seconds = connect_timeout_seconds;
    const auto outcome = platform::run_shell(settings, build_context(),
                                             {std::move(key), std::move(script), std::move(relay)},
                                             std::move(hooks));
    running_key.clear();
    return outcome.exit_code;
}

namespace {

// Blocks this thread without running the main loop until the child exits, so nothing served from
// this loop can answer the child meanwhile. The strings are taken by value because argv points
// into them and needs writable characters. The child inherits the environment, including the home
// folder set by use_fresh_home.
std::string run_self(std::vector<std::string> argv_text, bool must_succeed) {
    std::vector<char*> argv;
    for (auto& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    char* out = nullptr;
    gint status = -1;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                      &out, nullptr, &status, &error)) {
        std::string message = std::string("error: ") + error->message;
        g_clear_error(&error);
        return message;
    }
    std::string text = out != nullptr ? out : "";
    g_free(out);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    // The number reported is the raw wait status, not the exit code: on Linux, a child that exits
    // with 1 shows up as 256.
    if (must_succeed && !g_spawn_check_wait_status(status, nullptr)) {
        return "error: probe ended with status " + std::to_string(status) + ": " + text;
    }
    return text;
}

}  // namespace

std::string run_probe(const std::vector<std::string>& args) {
    // /proc/self/exe leads to the binary that is running, whatever the working directory or the
    // name it was started with.
    std::vector<std::string> argv_text{"/proc/self/exe", "--probe"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    return run_self(std::move(argv_text), true);
}

std::string run_probe_serving(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"/proc/self/exe", "--probe"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* child =
        g_subprocess_newv(argv.data(),
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                          &error);
    if (child == nullptr) {
        std::string message = std::string("error: ") + error->message;
        g_clear_error(&error);
        return message;
    }
    struct Result {
        bool done = false;
        std::string out;
    } result;
    g_subprocess_communicate_utf8_async(
        child, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
            auto* r = static_cast<Result*>(data);
            char* out = nullptr;
            g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &out, nullptr, nullptr);
            r->out = out != nullptr ? out : "";
            g_free(out);
            r->done = true;
        },
        &result);
    // There is no time limit here. The callback writes into the local `result`, so this function
    // must not return before it has run.
    while (!result.done) {
        g_main_context_iteration(nullptr, TRUE);
    }
    g_object_unref(child);
    while (!result.out.empty() && result.out.back() == '\n') {
        result.out.pop_back();
    }
    return result.out;
}

std::string run_probe_then_kill(const std::string& script, double seconds) {
    // A child ended by a signal never counts as a successful exit, so the status check is turned
    // off and the output is returned as it stands.
    return run_self({"/proc/self/exe", "--probe-kill", script, std::to_string(seconds)}, false);
}

// The XDG folders are set along with HOME because they take precedence over it where they are
// already set. GLib remembers these folders once it has looked them up, so this has to run before
// anything asks for them.
std::string use_fresh_home() {
    char pattern[] = "/tmp/quillora-engine-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) {
        // Going on would run the tests against the home folder that was set before.
        std::abort();
    }
    const std::string home = dir;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    return home;
}

// Asks the page for the element's centre and top edge in view coordinates. An element at left 100,
// top 40, 80 wide and 20 high gives [140,50,40]: the pointer first moves to (140, 28), then the
// button is pressed at (140, 50).
bool click_element(Driver& d, const std::string& id) {
    const std::string at =
        d.js("const r = document.getElementById(" + json_string(id) +
             ").getBoundingClientRect();"
             "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2),"
             "        Math.round(r.top)];");
    // Parsing without exceptions turns an "error: " text, such as the one for an unknown id, into
    // a value that is not an array, and the click is reported as failed.
    const nlohmann::json point = nlohmann::json::parse(at, nullptr, false);
    if (!point.is_array() || point.size() != 3) {
        return false;
    }
    const auto pump = [&d](double s) { d.pump(s); };
    // The pointer comes from just above the element, as a hand brings it there.
    const int x = point[0].get<int>();
    // Kept at 0 or more so the pointer does not start above the view: a top edge of 5 gives 0, not
    // -7.
    const int above = std::max(0, point[2].get<int>() - 12);
    return move_x_pointer(GTK_WIDGET(d.view()), x, above, pump) &&
           press_x_button(GTK_WIDGET(d.view()), 1, x, point[1].get<int>(), pump);
}

// Searches depth first and returns the first match, testing a parent before its children. GTK
// answers with the type name for a widget that was given no name, so a name like GtkLabel would
// match unnamed labels.
GtkWidget* find_named(GtkWidget* root, const char* name) {
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0) {
        return root;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = find_named(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Texts come in tree order, a parent before its children, and hidden labels are included because
// visibility is not checked.
std::string texts_in(GtkWidget* root) {
    std::string all =
        GTK_IS_LABEL(root) ? std::string(gtk_label_get_text(GTK_LABEL(root))) + "\n" : "";
    for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        all += texts_in(child);
    }
    return all;
}

GtkWidget* shown_window_where(const std::function<bool(GtkWidget*)>& wanted) {
    GListModel* windows = gtk_window_get_toplevels();
    GtkWidget* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(windows) && found == nullptr; ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(windows, i));
        if (gtk_widget_get_mapped(window) != FALSE && wanted(window)) {
            found = window;
        }
        // The list hands out a new reference for each item, and it is released for the match as
        // well. The returned pointer is therefore borrowed and holds only as long as the window
        // exists.
        g_object_unref(window);
    }
    return found;
}

GtkWidget* shown_window_named(const char* name) {
    return shown_window_where(
        [name](GtkWidget* w) { return g_strcmp0(gtk_widget_get_name(w), name) == 0; });
}

std::string page_title(Driver& d) {
    return d.js("return document.title;", 2);
}

// Gives back the last answer even when the 20 seconds run out, so the result may be an empty JSON
// string or an "error: " text.
std::string failure_page_text(Driver& d) {
    std::string text;
    d.wait_until(
        [&] {
            text = d.js(
                "return document.getElementById('try-again') ?"
                "  document.title + ' | ' + document.body.innerText : '';",
                2);
            // Mid-load a script may not come back ("error: ..."); ask again.
            return text.size() > 4 && !text.starts_with("error:");
        },
        20);
    return text;
}

bool connect_to_page(Driver& d, HttpsServer& server, const std::string& path,
                     const std::string& title) {
    if (!server.ok()) {
        return false;
    }
    // Has to come before the address is sent, or the load would stop at the certificate. The
    // exception covers just this certificate on this host.
    webkit_network_session_allow_tls_certificate_for_host(
        webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");
    return d.connect_by_typing(server.origin() + path) &&
           d.wait_until([&] { return d.js("return document.title;", 2) == json_string(title); });
}

}  // namespace quillora::testing
