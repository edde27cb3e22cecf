/*
 * Runs the program's shell through whole sessions and checks what the web view, the page and the
 * home folder hold afterwards. Apart from the restart test, which starts new processes through
 * run_probe, each test hands run_program a lambda: it waits for the first load, acts through
 * scripts, loads, signals or X input, and reads answers back with d.js as JSON text. That is why
 * expected strings carry their own quotes and brackets. The exit code is checked once the session
 * is over, and the download tests then search the disk as well. The tests share the home folder
 * that HOME names, so files and storage left by one are still there for the next.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/config.h"
#include "base/script_text.h"
#include "content/asset_table.h"
#include "harness.h"
#include "https_server.h"
#include "tests/helpers/processes.h"
#include "x_drag.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

namespace fs = std::filesystem;

// The defaults stand for "nothing there": status 0 means no response was found, and an empty
// string means that the value was absent or empty.
struct MainResponse {
    unsigned status = 0;
    std::string mime;
    std::string allow_origin;
    std::string content_length;
};

// Reads the response behind the view's current page. Each lookup may give null, so a missing
// resource or response returns the defaults, and a test then fails on status 0 instead of
// crashing.
MainResponse main_response(WebKitWebView* view) {
    MainResponse out;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    if (resource == nullptr) {
        return out;
    }
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    if (response == nullptr) {
        return out;
    }
    out.status = webkit_uri_response_get_status_code(response);
    const char* mime = webkit_uri_response_get_mime_type(response);
    // A std::string must not be built from a null pointer, so an absent type, and likewise an
    // absent header below, becomes an empty string.
    out.mime = mime != nullptr ? mime : "";
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        const char* origin = soup_message_headers_get_one(headers, "Access-Control-Allow-Origin");
        out.allow_origin = origin != nullptr ? origin : "";
        const char* length = soup_message_headers_get_one(headers, "Content-Length");
        out.content_length = length != nullptr ? length : "";
    }
    return out;
}

// Takes the expected length from the built-in asset itself, so editing the page does not break the
// tests that compare Content-Length and body size.
std::size_t page_size() {
    return AssetTable(builtin_asset_data()).get("/index.html")->size();
}

TEST(Engine, ServesTheBuiltInPageOnEveryPathOfTheLocalOrigin) {
    const int code = run_program([](Driver& d) {
        // An ASSERT that fails in here leaves only the lambda, not the test: run_program still
        // returns, and the checks after it still run.
        ASSERT_TRUE(d.wait_for_load());
        EXPECT_EQ(std::string(webkit_web_view_get_uri(d.view())), "quillora://localhost");
        // Ten addresses that must give the same HTML page, among them unknown paths, a stylesheet
        // path, another host, and an encoded letter: %69 is "i", so /%69ndex.html means
        // /index.html.
        for (const std::string url :
             {"quillora://localhost", "quillora://localhost/", "quillora://localhost/index.html",
              "quillora://localhost/index", "quillora://localhost/deeper/path/of/segments",
              "quillora://localhost/?query=1", "quillora://localhost/#fragment",
              "quillora://localhost/%69ndex.html", "quillora://localhost/styles/app.css",
              "quillora://otherhost/"}) {
            d.load(url);
            const MainResponse r = main_response(d.view());
            EXPECT_EQ(r.status, 200u) << url;
            EXPECT_EQ(r.mime, "text/html") << url;
            EXPECT_EQ(d.js("return document.title;"), "\"Connect to Quillora\"") << url;
            // The same request made by the page shows the headers it came with.
            EXPECT_EQ(d.js("const r = await fetch(" + std::string("'") + url +
                           "'); "
                           "const body = await r.arrayBuffer(); "
                           "return [r.status, r.headers.get('content-type'), "
                           "r.headers.get('access-control-allow-origin'), "
                           "r.headers.get('content-length'), body.byteLength];"),
                      "[200,\"text/html\",\"quillora://localhost\",\"" +
                          std::to_string(page_size()) + "\"," + std::to_string(page_size()) + "]")
                << url;
        }
        // The contrast to /styles/app.css above: this path is answered with its own image type,
        // not with the page.
        d.load("quillora://localhost/images/logo.svg");
        EXPECT_EQ(main_response(d.view()).mime, "image/svg+xml");
        // The window keeps its own title whatever the page is called.
        EXPECT_STREQ(gtk_window_get_title(d.window()), "Quillora");
    });
    EXPECT_EQ(code, 0);
}

// Sends 11 paths with 4 methods each, 44 requests in turn. A good answer adds "ok", a bad one the
// first 20 characters of its path, its method and its status. GET passes no body because fetch
// rejects one.
TEST(Engine, OddRequestsEachGetExactlyOneAnswer) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // Every request of the scheme is answered, once, with the page: odd
        // percent-encodings, invalid UTF-8, a 100,000-character path, any method.
        const std::string result = d.js(
            "const paths = ['/%', '/%zz', '/%ff%fe', '/%00', '/%C0%AF', '/a%2F..%2F..%2Fb',"
            "  '/' + 'x'.repeat(100000), '/\u00e9t\u00e9', '/..', '/./.', '/%2e%2e/'];"
            "const out = [];"
            "for (const p of paths)"
            "  for (const method of ['GET', 'POST', 'PUT', 'DELETE']) {"
            "    const r = await fetch('quillora://localhost' + p, {method, body: method === 'GET' "
            "?"
            "      undefined : 'x'});"
            "    const text = await r.text();"
            "    out.push(r.status === 200 && text.includes('Connect to Quillora') ? 'ok' :"
            "      p.slice(0, 20) + ' ' + method + ' ' + r.status);"
            "  }"
            "return [...new Set(out)];",
            60);
        // The Set folds equal entries together, so a lone "ok" means that all 44 passed; any
        // failure would show as a further entry naming the request.
        EXPECT_EQ(result, "[\"ok\"]");
    });
    EXPECT_EQ(code, 0);
}

TEST(Engine, WindowOpensAt1280By820WithTheProgramsTitle) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // A widget has no width until GTK has laid it out, which a finished page load does not
        // guarantee, so the size is read only after it turns positive.
        ASSERT_TRUE(d.wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(d.view())) > 0; }));
        EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(d.view())), 1280);
        EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(d.view())), 820);
        // The page must see the same size as the widget, which shows that neither scaling nor
        // other content takes space from it.
        EXPECT_EQ(d.js("return [innerWidth, innerHeight];"), "[1280,820]");
        EXPECT_STREQ(gtk_window_get_title(d.window()), "Quillora");
        EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(d.view())));
    });
    EXPECT_EQ(code, 0);
}

TEST(Engine, LocalStorageSurvivesARestartOfTheProgram) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // The inner quotes belong to the script: the key is pasted into the JavaScript below as a
    // ready string literal.
    const std::string key = "'quillora.serverAddress'";
    // The first process reads the value back after writing it, so a failed write shows here and
    // not as a failed restart.
    EXPECT_EQ(run_probe({"localStorage.setItem(" + key +
                         ", 'https://nas.example/'); "
                         "return localStorage.getItem(" +
                         key + ");"}),
              "\"https://nas.example/\"");
    // This second process only reads, so the value can only have come from storage kept in the
    // shared home folder.
    EXPECT_EQ(run_probe({"return localStorage.getItem(" + key + ");"}), "\"https://nas.example/\"");
    // It lives under the program's own name, whatever the executable is called.
    EXPECT_TRUE(fs::exists(fs::path(home) / ".local/share/quillora"));
}

TEST(Engine, NewWindowRequestsDoNothing) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        bool created = false;
        // The handler has no captures, so that + can turn it into the plain function pointer
        // GObject needs; the flag travels as user data instead. Returning null opens no window.
        g_signal_connect(
            d.view(), "create",
            G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer flag) -> GtkWidget* {
                *static_cast<bool*>(flag) = true;
                return nullptr;
            }),
            &created);
        // The second argument gives the page an address of its own, which the check further down
        // expects to find unchanged.
        d.load_html(
            "<a id=blank href='quillora://localhost/elsewhere' target=_blank>x</a>"
            "<a id=named href='quillora://localhost/other' target=somewhere>y</a>",
            "quillora://localhost/start");
        EXPECT_EQ(d.js("return window.open('quillora://localhost/popup') === null;"), "true");
        EXPECT_EQ(d.js("return window.open('https://example.invalid/', '_blank') === null;"),
                  "true");
        d.js("document.getElementById('blank').click(); document.getElementById('named').click();");
        // Success here means that nothing happens, so there is no condition to wait for; a fixed
        // second gives a stray window or navigation time to appear.
        d.pump(1.0);
        EXPECT_EQ(std::string(webkit_web_view_get_uri(d.view())), "quillora://localhost/start");
        // The caller frees the list but not the windows in it. The one window expected is the
        // program's own.
        GList* windows = gtk_window_list_toplevels();
        EXPECT_EQ(g_list_length(windows), 1u);
        g_list_free(windows);
        EXPECT_TRUE(created) << "window.open should have asked for, and been refused, a window";
    });
    EXPECT_EQ(code, 0);
}

// Collects bare file names, without folders, so equal names in different folders count once. The
// error_code overloads keep it from throwing: a missing root gives an empty set, and an error on
// the way ends the walk with what was found so far.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it);
         it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            out.insert(it->path().filename().string());
        }
    }
    return out;
}

TEST(Engine, ADownloadLinkWritesNoFile) {
    const fs::path home = std::getenv("HOME");
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // Counts the downloads the engine announces. Waiting for 1 and then 2 proves that both
        // links really started one, without which the absence of files would mean nothing.
        int started = 0;
        g_signal_connect(webkit_network_session_get_default(), "download-started",
                         G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload*, gpointer n) {
                             ++*static_cast<int*>(n);
                         }),
                         &started);
        d.load_html(
            "<a id=dl href='quillora://localhost/report-download.txt' "
            "download='quillora-download-check.txt'>get</a>"
            "<a id=dl2 href='data:text/plain,hello' download='quillora-data-check.txt'>get</a>",
            "quillora://localhost/downloads");
        d.js("document.getElementById('dl').click();");
        ASSERT_TRUE(d.wait_until([&] { return started == 1; }, 10))
            << "the engine never announced the download, so the test would show nothing";
        d.js("document.getElementById('dl2').click();");
        ASSERT_TRUE(d.wait_until([&] { return started == 2; }, 10));
        // Leaves time for a file to be written, if one were going to be, before the home folder is
        // searched.
        d.pump(2.0);
        EXPECT_EQ(std::string(webkit_web_view_get_uri(d.view())), "quillora://localhost/downloads");
    });
    EXPECT_EQ(code, 0);
    // Compares by substring, so a file saved under the same name with a prefix or suffix is caught
    // too.
    for (const auto& name : files_under(home)) {
        EXPECT_EQ(name.find("download-check"), std::string::npos) << name;
        EXPECT_EQ(name.find("data-check"), std::string::npos) << name;
    }
    EXPECT_FALSE(fs::exists(home / "Downloads" / "quillora-download-check.txt"));
}

// A server that sends a file to save (Content-Disposition: attachment) gets no
// download and no full-window text: the page the user was on stays.
TEST(Engine, AnAttachmentFromTheServerLeavesThePageWhereItWas) {
    const fs::path home = std::getenv("HOME");
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        ASSERT_TRUE(server.ok());
        // Must come before the first load from the server, since the certificate would otherwise
        // have to pass the engine's ordinary checks.
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");
        server.set_page("/export.txt", "quillora-attachment-body", "text/plain",
                        {{"Content-Disposition", "attachment; filename=\"export.txt\""}});
        server.set_page("/shown.txt", "shown as text", "text/plain");
        d.load(server.origin() + "/library");
        ASSERT_EQ(d.js("return document.title;"), json_string(HttpsServer::kTitle));

        d.js("location.href = '/export.txt';");
        // Waits for the request to reach the server first: an unchanged address seen any earlier
        // could just mean that the navigation had not begun. The second after it is for the reply
        // to be handled.
        d.wait_until([&] { return server.paths().back() == "/export.txt"; }, 10);
        d.pump(1.0);
        EXPECT_EQ(std::string(webkit_web_view_get_uri(d.view())), server.origin() + "/library");
        EXPECT_EQ(d.js("return document.title;"), json_string(HttpsServer::kTitle));
        // The same text without the header is shown, as before.
        d.js("location.href = '/shown.txt';");
        EXPECT_TRUE(d.wait_until(
            [&] {
                // Asks again until the text matches, because the script may still run in the old
                // page. json_string puts the expected text into the quoted form d.js returns.
                return d.js("return document.body.innerText;", 2) == json_string("shown as text");
            },
            10));
    });
    EXPECT_EQ(code, 0);
    for (const auto& name : files_under(home)) {
        EXPECT_EQ(name.find("export.txt"), std::string::npos) << name;
    }
}

// Returns void because ASSERT_TRUE needs it; a failure ends only this helper, and the caller goes
// on to its own wait. The callback lets the main loop run while the press is made.
void click_x_button(Driver& d, unsigned button, int x, int y) {
    ASSERT_TRUE(press_x_button(GTK_WIDGET(d.view()), button, x, y,
                               [&](double seconds) { d.pump(seconds); }));
}

TEST(Engine, FilesDraggedOntoTheWindowNeverReachThePage) {
    const fs::path file = fs::path(std::getenv("HOME")) / "dropped.txt";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the drag starts.
    std::ofstream(file) << "a file from the desktop";
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // Listens in the capture phase on the document, so an event is recorded before a handler
        // on an inner element could stop it.
        d.js(
            "window.seen = [];"
            "for (const type of ['dragenter', 'dragover', 'drop'])"
            "  document.addEventListener(type, e => window.seen.push(type), true);");
        // Entries in a dropped URI list end in a carriage return and a line feed, hence the
        // "\r\n".
        ASSERT_TRUE(drop_uris_onto(GTK_WIDGET(d.view()), 400, 300,
                                   "file://" + file.string() + "\r\n",
                                   [&d](double s) { d.pump(s); }))
            << "the window never finished the drop";
        d.pump(0.5);
        EXPECT_EQ(d.js("return window.seen;"), "[]");
        EXPECT_EQ(std::string(webkit_web_view_get_uri(d.view())), "quillora://localhost");
    });
    EXPECT_EQ(code, 0);
}

TEST(Engine, BackAndForwardMouseButtonsReachThePageAsButtonsThreeAndFour) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // Puts an entry in the history, so that a back button handled by the engine would have
        // somewhere to go; otherwise staying on /second would prove nothing.
        d.load("quillora://localhost/first");
        d.load_html(
            "<body style='margin:0'><div id=target style='width:400px;height:300px'></div>"
            "<script>window.seen = [];"
            "for (const type of ['mousedown', 'mouseup', 'auxclick', 'click'])"
            "  addEventListener(type, e => seen.push([e.type, e.button, e.target.id, e.buttons]));"
            "</script></body>",
            "quillora://localhost/second");
        ASSERT_TRUE(webkit_web_view_can_go_back(d.view()));
        click_x_button(d, 8, 100, 100);
        ASSERT_TRUE(d.wait_until([&] { return d.js("return seen.length;") == "2"; }, 10))
            << d.js("return seen;");
        // X button 8 arrives as DOM button 3. The last number is the mask of held buttons: 1 << 3
        // = 8 while pressed, 0 after release. Button 9 likewise gives 4 and 1 << 4 = 16.
        EXPECT_EQ(d.js("return seen;"),
                  "[[\"mousedown\",3,\"target\",8],[\"mouseup\",3,\"target\",0]]");
        click_x_button(d, 9, 120, 120);
        ASSERT_TRUE(d.wait_until([&] { return d.js("return seen.length;") == "4"; }, 10));
        EXPECT_EQ(d.js("return seen.slice(2);"),
                  "[[\"mousedown\",4,\"target\",16],[\"mouseup\",4,\"target\",0]]");
        d.pump(1.0);
        EXPECT_EQ(std::string(webkit_web_view_get_uri(d.view())), "quillora://localhost/second");
        // An ordinary click still goes through the engine untouched.
        click_x_button(d, 1, 100, 100);
        // Four events came from the side buttons; an ordinary click adds mousedown, mouseup and
        // click, which makes seven.
        ASSERT_TRUE(d.wait_until([&] { return d.js("return seen.length;") == "7"; }, 10))
            << d.js("return seen;");
        EXPECT_EQ(d.js("return seen.slice(4).map(e => e[0] + e[1]);"),
                  "[\"mousedown0\",\"mouseup0\",\"click0\"]");
    });
    EXPECT_EQ(code, 0);
}

TEST(Engine, APageWhoseContentProcessDiesComesBack) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // The marker lives only in this document's memory, so its absence later tells a fresh page
        // from the old one.
        EXPECT_EQ(d.js("window.marker = 'before'; return window.marker;"), "\"before\"");
        const auto victims = web_processes_under(getpid());
        ASSERT_FALSE(victims.empty());
        for (pid_t pid : victims) {
            kill(pid, SIGKILL);
        }
        // The reload gives a fresh page: the marker is gone, the page is back.
        ASSERT_TRUE(d.wait_until(
            [&] {
                // The title shows that the page is back, and the missing marker that it was loaded
                // anew. A call made while the process is gone cannot match, so the question is
                // repeated for up to 30 seconds.
                return d.js("return [document.title, window.marker === undefined];", 2) ==
                       "[\"Connect to Quillora\",true]";
            },
            30));
        EXPECT_EQ(main_response(d.view()).status, 200u);
    });
    EXPECT_EQ(code, 0);
}

TEST(Engine, ClosingTheWindowEndsTheLoopWithStatusZero) {
    // Declared outside the lambda so that it outlives the session and can be read again after
    // run_program returns.
    bool destroyed = false;
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        g_signal_connect(d.window(), "destroy",
                         G_CALLBACK(+[](GtkWidget*, gpointer f) { *static_cast<bool*>(f) = true; }),
                         &destroyed);
        d.close_window();
        // Checked with no pumping in between, so the window must be destroyed within the close
        // call itself, not on a later turn of the loop.
        EXPECT_TRUE(destroyed) << "close should destroy the window at once";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace quillora::testing
