#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::testing {

class HttpsServer;

// Drives the program's own window from inside its event loop. Every wait runs the
// main loop until its condition holds or the time is up.
class Driver {
  public:
    Driver(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}

    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }

    bool wait_until(const std::function<bool()>& condition, double seconds = 20);
    void pump(double seconds);

    // Waits until the current load has finished.
    bool wait_for_load(double seconds = 20);
    void load(const std::string& uri);
    void load_html(const std::string& html, const std::string& base_uri);

    // Runs `body` as an async function in the page and returns its result as JSON
    // ("null" for undefined); an exception comes back as "error: <message>".
    std::string js(const std::string& body, double seconds = 20);

    // Asks the window to close the way its close button does.
    void close_window();

    // What a user does on the connect page: gives the window the keyboard, moves
    // to the address field with Tab, selects what it holds, types `address` key by
    // key through the X server and presses Return. False when the keys could not
    // be sent or the field never showed the typed text.
    bool connect_by_typing(const std::string& address);

  private:
    GtkWindow* window_;
    WebKitWebView* view_;
};

// Runs the real shell (the same run_shell the program calls) with `steps` once the
// main window exists; returns the loop's exit code. Closes the window afterwards if
// the steps left it open.
int run_program(const std::function<void(Driver&)>& steps);
// The same, with a server that sends nothing for `connect_timeout_seconds`
// getting the failure page (the program waits 30 s).
int run_program(const std::function<void(Driver&)>& steps, int connect_timeout_seconds);

// The invoke key of the program run_program is running (empty outside a run).
const std::string& current_invoke_key();

// What a user does to reach a page of `server`: the view trusts the server's
// certificate (as the user's click on the failure page would), the address of
// `path` is typed into the connect page and sent with Return, and the page's
// title becomes `title`. False when any step fails.
bool connect_to_page(Driver& d, HttpsServer& server, const std::string& path,
                     const std::string& title);

// Clicks the middle of the page's element with this id with the real pointer.
bool click_element(Driver& d, const std::string& id);

// The widget named `name` (gtk_widget_set_name) at or below `root`, or null.
GtkWidget* find_named(GtkWidget* root, const char* name);
// Every label's text at or below `root`, a line each.
std::string texts_in(GtkWidget* root);
// The mapped top-level window named `name`, or null.
GtkWidget* shown_window_named(const char* name);
// The first mapped top-level window `wanted` picks, or null.
GtkWidget* shown_window_where(const std::function<bool(GtkWidget*)>& wanted);

// The page's title, as JSON (an "error: " text while the page cannot answer).
std::string page_title(Driver& d);
// Waits for the program's failure page and gives its title and text.
std::string failure_page_text(Driver& d);

// Collects what this process writes to standard error while it lives, and still
// passes it on.
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Everything written so far.
    std::string text();

  private:
    int saved_ = -1;
    std::string path_;
};

// Starts this test binary again as a new process of the program, sharing this
// process's home folder: runs `script` in the page once it has loaded and returns
// what it returned (as Driver::js does). With a second argument, also waits until
// the view sets off for that address. A non-zero exit becomes an "error: " text.
std::string run_probe(const std::vector<std::string>& args);

// The same, while this process's main loop keeps running, so that a server of
// this test (on that loop) answers the new process.
std::string run_probe_serving(const std::vector<std::string>& args);

// The same, but the new process runs `script` and is then killed with SIGKILL
// `seconds` later; gives what the script returned.
std::string run_probe_then_kill(const std::string& script, double seconds);

// A fresh home folder for this process, set before the engine starts so that the
// program's website data goes there.
std::string use_fresh_home();

}  // namespace quillora::testing
