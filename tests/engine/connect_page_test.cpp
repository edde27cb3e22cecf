// The connect page in the program's own window: the address check (it relies on
// the engine's URL parser, so it is tested here and not in a stand-in), saving,
// connecting, keyboard use, storage failures, layout and accessibility.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

using nlohmann::json;

constexpr const char* kConnectPage = "quillora://localhost/";

constexpr const char* kEmpty = "Enter your server's HTTPS address.";
constexpr const char* kNotHttps = "The address must start with https://.";
constexpr const char* kQueryOrFragment =
    "Remove the question mark or # part from the address, then try again.";
constexpr const char* kUnparsable = "That address does not look right. Check it and try again.";
constexpr const char* kCredentials = "Enter a server address without a username or password.";
constexpr const char* kNotSaved =
    "Couldn't save this address on the device, but you can still connect.";
constexpr const char* kCleared = "Saved server address cleared.";

std::string current_uri(Driver& d) {
    const char* uri = webkit_web_view_get_uri(d.view());
    return uri != nullptr ? uri : "";
}

// Loads the connect page afresh and waits until its script has run.
void open_connect_page(Driver& d) {
    d.load(kConnectPage);
    EXPECT_TRUE(d.wait_until([&] {
        return d.js(
                   "return document.getElementById('connection-form') !== null &&"
                   "       location.href === 'quillora://localhost/';",
                   2) == "true";
    }));
}

bool on_connect_page(Driver& d) {
    return current_uri(d).rfind("quillora://localhost", 0) == 0;
}

bool leaves_for(Driver& d, const std::string& address) {
    return d.wait_until([&] { return current_uri(d) == address; }, 10);
}

// Puts `text` in the address field and submits the form as Enter would; returns
// what the page shows right after: status text, focused element, saved value and
// the field's text.
json submit(Driver& d, const std::string& text) {
    const std::string result = d.js(
        "const field = document.getElementById('server-address');"
        "field.value = " +
        json_string(text) +
        ";"
        "document.getElementById('connection-form').requestSubmit();"
        "return {status: document.getElementById('connection-status').textContent,"
        "        focus: document.activeElement ? document.activeElement.id : '',"
        "        saved: localStorage.getItem('quillora.serverAddress'),"
        "        field: field.value};");
    return json::parse(result, nullptr, false);
}

struct AddressCase {
    std::string typed;
    std::string message;  // empty when the address is accepted
    std::string saved;    // the normalised address when accepted
};

TEST(ConnectPage, ChecksTypedAddressesInTheEngine) {
    const std::vector<AddressCase> cases = {
        {"", kEmpty, ""},
        {"     ", kEmpty, ""},
        {"\u00a0\u00a0", kEmpty, ""},
        {"http://nas", kNotHttps, ""},
        {"https:/nas", kNotHttps, ""},
        {"https//nas", kNotHttps, ""},
        {"ftp://nas", kNotHttps, ""},
        {"nas:8920", kNotHttps, ""},
        {"https://nas/?", kQueryOrFragment, ""},
        {"https://nas/#top", kQueryOrFragment, ""},
        {"http://nas/?x", kNotHttps, ""},
        {"https://user@nas/?x", kQueryOrFragment, ""},
        {"https://user@nas", kCredentials, ""},
        {"https://user:secret@nas/media", kCredentials, ""},
        {"https://@nas", kCredentials, ""},
        {"https://:@nas", kCredentials, ""},
        {"https://", kUnparsable, ""},
        {"HTTPS://", kUnparsable, ""},
        {"https://:443", kUnparsable, ""},
        {"https://my nas", kUnparsable, ""},
        {"https://nas:99999", kUnparsable, ""},
        {"https://[::1", kUnparsable, ""},
        {"\u00a0https://nas\u00a0", "", "https://nas/"},
        {"  https://nas  ", "", "https://nas/"},
        {"HTTPS://NAS:8920/Media", "", "https://nas:8920/Media"},
        {"https://nas:443/", "", "https://nas/"},
        {"https://nas:8920/media/", "", "https://nas:8920/media/"},
        {"https://nas/share@home", "", "https://nas/share@home"},
        {"https:///nas", "", "https://nas/"},
        {"https://nas/my media", "", "https://nas/my%20media"},
        {"https://nas/a/./b/../c", "", "https://nas/a/c"},
        {"https://B\u00fccher.example", "", "https://xn--bcher-kva.example/"},
        {"https://192.168.1.20:8920", "", "https://192.168.1.20:8920/"},
    };
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        for (const AddressCase& c : cases) {
            open_connect_page(d);
            const json shown = submit(d, c.typed);
            ASSERT_TRUE(shown.is_object()) << c.typed;
            if (!c.message.empty()) {
                EXPECT_EQ(shown["status"], c.message) << c.typed;
                EXPECT_EQ(shown["focus"], "server-address") << c.typed;
                EXPECT_TRUE(shown["saved"].is_null()) << c.typed;
                d.pump(0.05);
                EXPECT_TRUE(on_connect_page(d)) << c.typed << " must not navigate";
            } else {
                EXPECT_EQ(shown["status"], "") << c.typed;
                EXPECT_EQ(shown["saved"], c.saved) << c.typed;
                EXPECT_TRUE(leaves_for(d, c.saved)) << c.typed << " → " << current_uri(d);
                // Forget it again, so that the next case starts with nothing saved.
                open_connect_page(d);
                d.js("localStorage.clear();");
            }
        }
    });
    EXPECT_EQ(code, 0);
}

TEST(ConnectPage, AnyTypedTextGetsAMessageOrIsSavedNormalised) {
    // Each entry is a JavaScript expression for the typed text.
    const std::vector<std::string> inputs = {
        "'https://' + 'a'.repeat(100000)",
        "'https://nas/' + 'x'.repeat(200000)",
        "' '.repeat(10000)",
        "'https://' + ' '.repeat(10000) + 'nas'",
        "Array.from({length: 32}, (_, i) => String.fromCharCode(i)).join('')",
        "'https://nas/\\u0000\\u0007\\u001b[31m'",
        "'https://na\\u0000s/'",
        "'https://nas/\\u{1F3AC}\\u{1F37F}'",
        "'https://\\u{1F3AC}.example/'",
        "'https://\\u05e9\\u05e8\\u05ea.example/\\u202e\\u05e1\\u05e8\\u05d8'",
        "'\\u202ehttps://nas'",
        "'https://nas/\\ud800'",
        "'https://' + '@'.repeat(5000)",
        "'https://nas:' + '9'.repeat(5000)",
        "'https://' + '['.repeat(1000)",
        "'https://nas/' + '%'.repeat(3000)",
        "'\\ufeffhttps://nas'",
        "'https://nas\\u3002example'",
    };
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        for (const std::string& input : inputs) {
            open_connect_page(d);
            const std::string result = d.js(
                "const errors = [];"
                "window.addEventListener('error', e => errors.push(String(e.message)));"
                "const typed = " +
                    input +
                    ";"
                    "const field = document.getElementById('server-address');"
                    "field.value = typed;"
                    "let expected = null;"
                    "try { expected = new URL(field.value.trim()).href; } catch {}"
                    "const started = performance.now();"
                    "document.getElementById('connection-form').requestSubmit();"
                    "return {status: document.getElementById('connection-status').textContent,"
                    "        saved: localStorage.getItem('quillora.serverAddress'),"
                    "        expected, errors, ms: performance.now() - started};",
                30);
            const json shown = json::parse(result, nullptr, false);
            ASSERT_TRUE(shown.is_object()) << input << ": " << result;
            EXPECT_TRUE(shown["errors"].empty()) << input;
            EXPECT_LT(shown["ms"].get<double>(), 1000.0) << input;
            const std::string status = shown["status"];
            if (status.empty()) {
                ASSERT_TRUE(shown["saved"].is_string()) << input;
                EXPECT_EQ(shown["saved"], shown["expected"]) << input;
                EXPECT_TRUE(leaves_for(d, shown["saved"])) << input;
                open_connect_page(d);
                d.js("localStorage.clear();");
            } else {
                EXPECT_TRUE(status == kEmpty || status == kNotHttps || status == kQueryOrFragment ||
                            status == kUnparsable || status == kCredentials)
                    << input << ": " << status;
                EXPECT_TRUE(shown["saved"].is_null()) << input;
            }
        }
    });
    EXPECT_EQ(code, 0);
}

TEST(ConnectPage, ConnectsByKeyboardAloneToAnHttpsServer) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        ASSERT_TRUE(server.ok());
        // Only this test trusts the server's self-signed certificate.
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");

        GtkWidget* view = GTK_WIDGET(d.view());
        auto pump = [&d](double s) { d.pump(s); };
        ASSERT_TRUE(focus_x_window(view, pump));
        auto focused = [&d] {
            return d.js(
                "const e = document.activeElement;"
                "return e === document.body || !e ? '' : (e.id || e.tagName + ':' + e.type);");
        };
        // Presses a key, then looks, as a person does, until the focus has moved
        // (the page handles keys a little after the X server delivers them).
        auto press_until_focus = [&](std::initializer_list<const char*> modifiers,
                                     const std::string& expected) {
            press_x_key(view, "Tab", modifiers, pump);
            d.wait_until([&] { return focused() == expected; }, 3);
            return focused();
        };
        const auto status = [&d] {
            return d.js("return document.getElementById('connection-status').textContent;");
        };
        const auto field = [&d] {
            return d.js("return document.getElementById('server-address').value;");
        };
        // The field has the focus from the start: what a new user types lands there.
        type_x_text(view, "http://127.0.0.1", pump);
        ASSERT_TRUE(d.wait_until([&] { return field() == "\"http://127.0.0.1\""; }, 10)) << field();

        // Tab order: Connect, Clear saved address, and back to the field.
        EXPECT_EQ(press_until_focus({}, "\"BUTTON:submit\""), "\"BUTTON:submit\"");
        EXPECT_EQ(press_until_focus({}, "\"clear-address\""), "\"clear-address\"");
        EXPECT_EQ(press_until_focus({"Shift_L"}, "\"BUTTON:submit\""), "\"BUTTON:submit\"");
        EXPECT_EQ(press_until_focus({"Shift_L"}, "\"server-address\""), "\"server-address\"");

        // That address is refused: the message shows and the field keeps the focus.
        press_x_key(view, "Return", {}, pump);
        d.wait_until([&] { return status() == json_string(kNotHttps); }, 3);
        EXPECT_EQ(status(), json_string(kNotHttps));
        EXPECT_EQ(focused(), "\"server-address\"");

        // Select all, then type the real address over it and press Enter.
        press_x_key(view, "a", {"Control_L"}, pump);
        type_x_text(view, server.origin(), pump);
        ASSERT_TRUE(d.wait_until([&] { return field() == json_string(server.origin()); }, 10))
            << field();
        press_x_key(view, "Return", {}, pump);
        ASSERT_TRUE(d.wait_until([&] {
            return d.js("return document.title;", 2) == json_string(HttpsServer::kTitle);
        })) << current_uri(d);
        EXPECT_EQ(current_uri(d), server.origin() + "/");
        EXPECT_FALSE(server.paths().empty());

        // The connect page stays behind it in the history, and shows what was saved.
        ASSERT_TRUE(webkit_web_view_can_go_back(d.view()));
        webkit_web_view_go_back(d.view());
        ASSERT_TRUE(d.wait_until([&] { return on_connect_page(d); })) << current_uri(d);
        d.wait_for_load();
        open_connect_page(d);
        EXPECT_EQ(d.js("return document.getElementById('server-address').value;"),
                  json_string(server.origin() + "/"));

        // Clear saved address, by keyboard as well, after a click on the heading that
        // puts the page, not the menu bar, in charge of the keyboard.
        focus_x_window(view, pump);
        const json heading =
            json::parse(d.js("const r = document.querySelector('h1').getBoundingClientRect();"
                             "return [Math.round(r.left + 5), Math.round(r.top + r.height / 2)];"));
        ASSERT_TRUE(press_x_button(view, 1, heading[0].get<int>(), heading[1].get<int>(), pump));
        d.pump(0.2);
        press_until_focus({}, "\"server-address\"");
        press_until_focus({}, "\"BUTTON:submit\"");
        ASSERT_EQ(press_until_focus({}, "\"clear-address\""), "\"clear-address\"");
        press_x_key(view, "space", {}, pump);
        d.wait_until([&] { return status() == json_string(kCleared); }, 10);
        EXPECT_EQ(d.js("return [document.getElementById('connection-status').textContent,"
                       "        document.getElementById('server-address').value,"
                       "        localStorage.getItem('quillora.serverAddress')];"),
                  "[" + json_string(kCleared) + ",\"\",null]");
        EXPECT_EQ(focused(), "\"server-address\"");
    });
    EXPECT_EQ(code, 0);
}

TEST(ConnectPage, SavedAddressIsFilledInOnTheNextStartUntilCleared) {
    const std::string field = "document.getElementById('server-address')";
    // First run: connect (the address cannot be reached; that does not matter).
    EXPECT_EQ(run_probe({field + ".value = ' HTTPS://NAS.example:8920/Media ';"
                                 "setTimeout(() => document.getElementById('connection-form')"
                                 ".requestSubmit(), 0); return true;",
                         "https://nas.example:8920/Media"}),
              "true");
    // Second run: the field holds the saved address, and nothing connects by itself.
    EXPECT_EQ(run_probe({"await new Promise(r => setTimeout(r, 300));"
                         "return [" +
                         field + ".value, location.href];"}),
              "[\"https://nas.example:8920/Media\",\"quillora://localhost\"]");
    // Clear it...
    EXPECT_EQ(run_probe({"document.getElementById('clear-address').click();"
                         "return document.getElementById('connection-status').textContent;"}),
              json_string(kCleared));
    // ...and the next start shows an empty field.
    EXPECT_EQ(run_probe({"return [" + field +
                         ".value, localStorage.getItem('quillora.serverAddress')];"}),
              "[\"\",null]");
}

TEST(ConnectPage, StorageThatThrowsCostsOnlyTheWarning) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        d.js("localStorage.setItem('quillora.serverAddress', 'https://saved.example/');");
        // From now on every storage call fails, as under a device policy.
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(d.view());
        WebKitUserScript* script = webkit_user_script_new(
            "for (const name of ['getItem', 'setItem', 'removeItem']) {"
            "  Storage.prototype[name] = function () {"
            "    throw new DOMException('storage is disabled', 'SecurityError');"
            "  };"
            "}",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        open_connect_page(d);

        EXPECT_EQ(d.js("return [document.getElementById('server-address').value,"
                       "        document.getElementById('connection-status').textContent];"),
                  "[\"\",\"\"]");
        // A refused address, then a good one: the old message goes, the warning
        // shows, and the page still leaves for the server.
        const std::string status = d.js(
            "document.getElementById('server-address').value = 'https://nas/#x';"
            "document.getElementById('connection-form').requestSubmit();"
            "const first = document.getElementById('connection-status').textContent;"
            "document.getElementById('server-address').value = 'https://nas:8920/';"
            "document.getElementById('connection-form').requestSubmit();"
            "return [first, document.getElementById('connection-status').textContent];");
        EXPECT_EQ(status, "[" + json_string(kQueryOrFragment) + "," + json_string(kNotSaved) + "]");
        EXPECT_TRUE(leaves_for(d, "https://nas:8920/"));

        open_connect_page(d);
        EXPECT_EQ(d.js("document.getElementById('server-address').value = 'typed';"
                       "document.getElementById('clear-address').click();"
                       "return [document.getElementById('connection-status').textContent,"
                       "        document.getElementById('server-address').value,"
                       "        document.activeElement.id];"),
                  "[" + json_string(kCleared) + ",\"\",\"server-address\"]");

        // Nothing the failing calls did reached the real storage.
        webkit_user_content_manager_remove_all_scripts(content);
        open_connect_page(d);
        EXPECT_EQ(d.js("return document.getElementById('server-address').value;"),
                  "\"https://saved.example/\"");
    });
    EXPECT_EQ(code, 0);
}

TEST(ConnectPage, ASecondSubmitEmptiesTheStatusLineFirst) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        EXPECT_EQ(d.js("const form = document.getElementById('connection-form');"
                       "const field = document.getElementById('server-address');"
                       "const status = document.getElementById('connection-status');"
                       "const seen = [];"
                       "new MutationObserver(records => {"
                       "  for (const r of records) seen.push(r.removedNodes.length, "
                       "r.addedNodes.length);"
                       "}).observe(status, {childList: true});"
                       "field.value = 'http://nas'; form.requestSubmit();"
                       "field.value = 'http://nas'; form.requestSubmit();"
                       "await new Promise(r => setTimeout(r, 0));"
                       "return [status.textContent, seen];"),
                  // first: one text added; second: removed on its own, then added.
                  "[" + json_string(kNotHttps) + ",[0,1,1,0,0,1]]");
        // A good address after a refused one leaves with an empty status line.
        EXPECT_EQ(submit(d, "https://nas.example/")["status"], "");
        EXPECT_TRUE(leaves_for(d, "https://nas.example/"));
    });
    EXPECT_EQ(code, 0);
}

TEST(ConnectPage, PageIsSelfContainedAndDefinesNoGlobals) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        const std::string names = "return Object.getOwnPropertyNames(window).sort();";
        const std::string with_page = d.js(names);
        EXPECT_EQ(d.js("return performance.getEntriesByType('resource').length;"), "0");
        EXPECT_EQ(d.js("return [document.scripts.length, document.styleSheets.length,"
                       "        document.querySelectorAll('link, img, iframe, object').length];"),
                  "[1,1,0]");
        d.load_html("<!doctype html><title>blank</title>", "quillora://localhost/blank");
        EXPECT_EQ(d.js(names), with_page);
    });
    EXPECT_EQ(code, 0);
}

json layout(Driver& d) {
    return json::parse(
        d.js("const box = s => {"
             "  const r = document.querySelector(s).getBoundingClientRect();"
             "  return [Math.round(r.left), Math.round(r.top), Math.round(r.right),"
             "          Math.round(r.bottom)];"
             "};"
             "return {width: innerWidth, height: innerHeight,"
             "        input: box('#server-address'), connect: box('.input-row button'),"
             "        row: box('.input-row'), note: box('.saved-address span'),"
             "        clear: box('#clear-address'), card: box('main'),"
             "        status: box('#connection-status')};"),
        nullptr, false);
}

void save_snapshot(Driver& d, const std::string& name) {
    struct Shot {
        bool done = false;
        GdkTexture* texture = nullptr;
    } shot;
    webkit_web_view_get_snapshot(
        d.view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<Shot*>(data);
            s->texture =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            s->done = true;
        },
        &shot);
    ASSERT_TRUE(d.wait_until([&] { return shot.done; }));
    ASSERT_NE(shot.texture, nullptr);
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(gdk_texture_save_to_png(shot.texture, ("screenshots/" + name).c_str()));
    g_object_unref(shot.texture);
}

TEST(ConnectPage, WideAndNarrowLayouts) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        d.pump(0.3);
        json wide = layout(d);
        ASSERT_TRUE(wide.is_object());
        EXPECT_EQ(wide["width"], 1280);
        EXPECT_EQ(wide["height"], 820);
        // Input and Connect share a row; the card stops at 36rem.
        EXPECT_GT(wide["connect"][0].get<int>(), wide["input"][2].get<int>());
        EXPECT_EQ(wide["connect"][1], wide["input"][1]);
        EXPECT_EQ(wide["card"][2].get<int>() - wide["card"][0].get<int>(), 576);
        // The empty status line keeps its height.
        EXPECT_EQ(wide["status"][3].get<int>() - wide["status"][1].get<int>(), 24);
        save_snapshot(d, "connect-1280x820.png");

        // The smallest window the program allows.
        gtk_window_set_default_size(d.window(), 1, 1);
        ASSERT_TRUE(d.wait_until([&] { return layout(d)["width"] == 375; })) << layout(d).dump();
        d.pump(0.3);
        json narrow = layout(d);
        EXPECT_EQ(narrow["height"], 600);
        // Input above a Connect button as wide as the row.
        EXPECT_GE(narrow["connect"][1].get<int>(), narrow["input"][3].get<int>());
        EXPECT_EQ(narrow["connect"][0], narrow["row"][0]);
        EXPECT_EQ(narrow["connect"][2], narrow["row"][2]);
        // The saved-address sentence above its button, both at the left, .25rem apart.
        EXPECT_EQ(narrow["clear"][0], narrow["note"][0]);
        EXPECT_EQ(narrow["clear"][1].get<int>() - narrow["note"][3].get<int>(), 4);
        save_snapshot(d, "connect-375x600.png");
    });
    EXPECT_EQ(code, 0);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ConnectPage, AxeFindsNoAccessibilityViolations) {
    const std::string axe = read_file(AXE_SCRIPT);
    ASSERT_GT(axe.size(), 100000u) << "axe-core is missing at " << AXE_SCRIPT;
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        const std::string check =
            "const s = document.createElement('script');"
            "s.textContent = " +
            json_string(axe) +
            ";"
            "document.head.append(s);"
            "const r = await axe.run(document, {resultTypes: ['violations']});"
            "return r.violations.map(v => v.id + ' (' + v.impact + '): ' +"
            "    v.nodes.map(n => n.target.join(' ')).join(', '));";
        EXPECT_EQ(d.js(check, 60), "[]");
        // Again with a message in the status line, at the narrow size.
        open_connect_page(d);
        submit(d, "http://nas");
        gtk_window_set_default_size(d.window(), 1, 1);
        d.wait_until([&] { return d.js("return innerWidth;") == "375"; });
        EXPECT_EQ(d.js(check, 60), "[]");
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
