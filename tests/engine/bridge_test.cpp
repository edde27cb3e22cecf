// The command bridge in the real engine: what pages of the local origin and of a
// remote HTTPS server get when they ask the native side for anything.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/script_text.h"
#include "bridge/page_scripts.h"
#include "bridge/transport_script.h"
#include "generated/bridge/scripts_embedded.h"
#include "harness.h"
#include "https_server.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

using nlohmann::json;

// Runs one request through the page's request function and reports how it ended:
// "resolved: <value>", "rejected: <reason>" or "pending" after two seconds (an
// answer can take a while on a loaded machine, such as CI playing a film in a test
// alongside).
std::string outcome_of(Driver& d, const std::string& call) {
    // The call is pasted in as source, so it must be an expression that gives a promise, and it
    // may use `internals`. Both endings are turned into strings before the race, so a rejection is
    // reported as a value and does not throw. The result comes back as JSON text, which is why
    // callers compare it with json_string.
    return d.js(
        "const internals = window.__QUILLORA_INTERNALS__;"
        "const settled = " +
        call +
        ".then(v => 'resolved: ' + JSON.stringify(v),"
        "                                   e => 'rejected: ' + e);"
        "return await Promise.race([settled, new Promise(r => setTimeout(() => r('pending'), "
        "2000))]);");
}

// Counts the messages that reach the "ipc" message handler, and keeps their bodies.
struct PostMessageWatch {
    std::vector<json> bodies;
    // The signal handler holds this object's address, so the watch has to stay where it was made
    // while messages can arrive. Messages sent before it was made are not counted.
    explicit PostMessageWatch(WebKitWebView* view) {
        g_signal_connect(webkit_web_view_get_user_content_manager(view),
                         "script-message-received::ipc",
                         G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer self) {
                             char* text = jsc_value_to_string(value);
                             // With exceptions turned off, text that is not JSON is stored as a
                             // discarded value instead of throwing through the C signal code, so
                             // such a message still counts.
                             static_cast<PostMessageWatch*>(self)->bodies.push_back(
                                 json::parse(text != nullptr ? text : "", nullptr, false));
                             g_free(text);
                         }),
                         this);
    }
};

// The table every page gets, local or remote.
void expect_refusals(Driver& d, bool local) {
    const std::string not_allowed =
        "rejected: Command plugin:window|start_dragging not allowed by ACL";
    EXPECT_EQ(outcome_of(d, "internals.invoke('plugin:window|start_dragging')"),
              json_string(not_allowed));
    EXPECT_EQ(outcome_of(d, "internals.invoke('plugin:app|version', {})"),
              json_string("rejected: Command plugin:app|version not allowed by ACL"));
    // A local page gets past the permission check with a plain command and fails because no
    // command has that name; a remote page is stopped at the check, so it does not learn whether
    // the command exists.
    EXPECT_EQ(outcome_of(d, "internals.invoke('greet', {name: 'x'})"),
              json_string(local ? "rejected: Command greet not found"
                                : "rejected: Command greet not allowed by ACL"));
    // The channel fetch is not turned down by the ACL on either kind of page. Its two errors show
    // how far it gets: first the header is missing, then id 42 is read but no data is held for it.
    EXPECT_EQ(outcome_of(d, "internals.invoke('plugin:__CHANNEL__|fetch')"),
              json_string("rejected: missing channel id header"));
    EXPECT_EQ(outcome_of(d,
                         "internals.invoke('plugin:__CHANNEL__|fetch', {},"
                         "                {headers: {'Ipc-Channel-Id': '42'}})"),
              json_string("rejected: data not found"));
    // Raw bytes go out as such, and are refused the same way.
    EXPECT_EQ(outcome_of(d, "internals.invoke('plugin:image|new', new Uint8Array([1, 2, 3]))"),
              json_string("rejected: Command plugin:image|new not allowed by ACL"));
    // The page's print function asks the shell, which refuses.
    EXPECT_EQ(outcome_of(d, "window.print()"),
              json_string("rejected: Command plugin:webview|print not allowed by ACL"));
}

// Runs the same table of refusals on a local page and then on a remote one in a single run. The
// capture of standard error starts before the program does, so the search for the key at the end
// covers the whole run.
TEST(Bridge, LocalAndRemotePagesAreRefusedEverything) {
    StderrCapture stderr_text;
    std::string key;
    // A failed ASSERT inside the lambda leaves the lambda only; the checks after run_program still
    // run.
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        key = current_invoke_key();
        PostMessageWatch posts(d.view());
        // The last value is false because the internals object is not enumerable: scripts can
        // reach it by name, but Object.keys does not list it.
        EXPECT_EQ(
            d.js("return [window.isQuillora, typeof window.__QUILLORA_INTERNALS__.invoke,"
                 "        window.__QUILLORA_INTERNALS__.metadata.currentWindow.label,"
                 "        window.__QUILLORA_INTERNALS__.__QUILLORA_PATTERN__.pattern,"
                 "        Object.isFrozen(window.__QUILLORA_INTERNALS__.__QUILLORA_PATTERN__),"
                 "        Object.keys(window).includes('__QUILLORA_INTERNALS__')];"),
            "[true,\"function\",\"main\",\"brownfield\",true,false]");
        expect_refusals(d, true);
        EXPECT_TRUE(posts.bodies.empty()) << "the local page should use the command scheme";

        HttpsServer server;
        ASSERT_TRUE(server.ok());
        // The exception has to be in place before the load, or the TLS error for the test server's
        // certificate would stop it. It covers this one host.
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");
        d.load(server.origin() + "/media/home");
        // Proves that the remote page is really showing. Without this stop, a failed load would
        // have the remote table checked against some other page.
        ASSERT_EQ(d.js("return document.title;"), json_string(HttpsServer::kTitle));
        expect_refusals(d, false);
        // Whichever channel the remote page used, the outcomes above are the same;
        // on this engine it reaches the command scheme too.
        EXPECT_TRUE(posts.bodies.empty());
    });
    EXPECT_EQ(code, 0);
    // Guards the search below: if the lambda ended early the key would be empty, and an empty
    // string is found in every text.
    ASSERT_EQ(key.size(), 20u);
    EXPECT_EQ(stderr_text.text().find(key), std::string::npos);
}

// Follows the fallback by two counts: policy violations stand for attempts on the command scheme,
// and watched bodies stand for messages that took the other way.
TEST(Bridge, AFailedCommandSchemeRequestSwitchesThePageToPostMessage) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        PostMessageWatch posts(d.view());
        // A page whose policy forbids every fetch: the command scheme fails outright.
        d.load_html(
            "<meta http-equiv='Content-Security-Policy' content=\"connect-src 'none'\">"
            "<title>locked</title>",
            "quillora://localhost/locked");
        // The listener must be there before the first invoke, since that is the request expected
        // to cause the single violation.
        d.js(
            "window.violations = 0;"
            "document.addEventListener('securitypolicyviolation', () => window.violations++);");
        // The first round fails on the scheme and is sent again as a message; the second and third
        // go straight to the message handler. The caller sees the same refusal each time.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(outcome_of(d, "internals.invoke('plugin:window|close')"),
                      json_string("rejected: Command plugin:window|close not allowed by ACL"));
        }
        EXPECT_EQ(outcome_of(d, "internals.invoke('greet')"),
                  json_string("rejected: Command greet not found"));
        // One attempt on the scheme, then only the message handler, each message once.
        EXPECT_EQ(d.js("return window.violations;"), "1");
        // Three rounds of the loop and one greet make four. A fifth body would mean that a request
        // was sent twice.
        ASSERT_EQ(posts.bodies.size(), 4u);
        for (const json& body : posts.bodies) {
            // Stops at a body that did not parse, before the lookups below index into it.
            ASSERT_TRUE(body.is_object());
            // The flag tells the native side that the message came this way because the scheme was
            // blocked.
            EXPECT_EQ(body["options"]["customProtocolIpcBlocked"], true);
            EXPECT_TRUE(body.contains("__INVOKE_KEY__"));
        }
        // The next page starts on the command scheme again.
        d.load("quillora://localhost/");
        EXPECT_EQ(outcome_of(d, "internals.invoke('plugin:window|close')"),
                  json_string("rejected: Command plugin:window|close not allowed by ACL"));
        // Still four: the new page's request was answered without the message handler, so the
        // switch lasts no longer than the page that made it.
        EXPECT_EQ(posts.bodies.size(), 4u);
    });
    EXPECT_EQ(code, 0);
}

// Tries three ways around the bridge: a forged key on the command scheme, a second key in a posted
// message, and an event sent inside a sub-frame. The counts of messages and of lines on standard
// error tell which of them got how far.
TEST(Bridge, WrongKeysAndSubFramesGetNoAnswer) {
    StderrCapture stderr_text;
    std::string key;
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        key = current_invoke_key();
        PostMessageWatch posts(d.view());
        // Twenty characters, as long as a real key, so that the content and not the length is what
        // fails to match.
        const std::string wrong = "WRONGwrongWRONGwrong";
        // Remembered so that the count further down looks only at what was written from here on.
        const std::string before = stderr_text.text();
        // On the command scheme: no answer, one line on standard error.
        EXPECT_EQ(d.js("const answer = fetch('ipc://localhost/greet', {method: 'POST',"
                       "  headers: {'Ipc-Invoke-Key': " +
                       json_string(wrong) +
                       ","
                       "            'Ipc-Callback': '1', 'Ipc-Error': '2'}}).then(() => 'answered',"
                       "                                                     () => 'failed');"
                       "return await Promise.race([answer,"
                       "  new Promise(r => setTimeout(() => r('pending'), 1000))]);"),
                  "\"pending\"");
        // The message handler is in no world that page scripts run in; the post-message
        // object reaches it through the relay, which adds the run's key itself, so a
        // message that brings a key of its own has the field twice and is refused.
        EXPECT_EQ(d.js("return typeof (window.webkit && window.webkit.messageHandlers &&"
                       "              window.webkit.messageHandlers.ipc);"),
                  "\"undefined\"");
        // The refusal comes back through console.error, so the replacement has to be installed
        // before the message is posted. It passes the text on to the original as well.
        d.js(
            "window.errors = [];"
            "const original = console.error;"
            "console.error = (text) => { window.errors.push(String(text)); original(text); };"
            "window.__QUILLORA_POST_MESSAGE__.postMessage(JSON.stringify({cmd: 'greet',"
            "  callback: 1, error: 2, payload: {}, __INVOKE_KEY__: " +
            json_string(wrong) + "}));");
        ASSERT_TRUE(
            d.wait_until([&] { return d.js("return window.errors.length;", 2) == "1"; }, 5));
        EXPECT_EQ(d.js("return window.errors;"), "[\"duplicate field `__INVOKE_KEY__`\"]");
        // The refused message is counted too, since the watch sees what reaches the handler,
        // whatever is decided about it afterwards.
        ASSERT_EQ(posts.bodies.size(), 1u);

        // A sub-frame has no bridge, no handler, and no relay that would carry its text.
        d.load_html("<iframe id=f srcdoc=\"<p>inner</p>\"></iframe>",
                    "quillora://localhost/framed");
        d.wait_until([&] {
            return d.js("return document.getElementById('f').contentDocument.readyState;", 2) ==
                   "\"complete\"";
        });
        // The event is built with the frame's own constructor and sent on the frame's own
        // document, where a relay would have to listen. Missing globals are undefined, which JSON
        // turns into null; typeof gives a string, so the last entry stays "undefined".
        EXPECT_EQ(
            d.js("const w = document.getElementById('f').contentWindow;"
                 "w.document.dispatchEvent(new w.CustomEvent('quillora-bridge-message',"
                 "  {detail: JSON.stringify({cmd: 'greet', callback: 1, error: 2, payload: {}})}));"
                 "return [w.isQuillora, w.__QUILLORA_INTERNALS__, w.__QUILLORA_POST_MESSAGE__,"
                 "        typeof (w.webkit && w.webkit.messageHandlers &&"
                 "                w.webkit.messageHandlers.ipc)];"),
            "[null,null,null,\"undefined\"]");
        // Nothing announces a message that does not come, so a stray one gets half a second to
        // show up before the count is compared.
        d.pump(0.5);
        EXPECT_EQ(posts.bodies.size(), 1u);
        const std::string after = stderr_text.text().substr(before.size());
        std::size_t dropped = 0;
        // Stepping one past each hit keeps find from returning it again: after a hit at 40 the
        // search goes on from 41.
        for (std::size_t at = 0;
             (at = after.find("invoke key did not match", at)) != std::string::npos; ++at) {
            ++dropped;
        }
        // The one line belongs to the fetch with the wrong key. The doubled field fails with its
        // own error, and the frame's event leaves no line.
        EXPECT_EQ(dropped, 1u) << after;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stderr_text.text().find(key), std::string::npos);
}

// Searches what page scripts can reach from window, and the document's markup, for the key that
// the native side reports.
TEST(Bridge, TheKeyIsOnNoGlobalOfThePage) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        const std::string key = current_invoke_key();
        // The walk uses getOwnPropertyNames so that it also sees properties that are not
        // enumerable, such as the internals object. Strings and function sources are tested before
        // the depth limit, so window.a.b.c.d, at depth 4, is still read but not entered. The seen
        // set ends cycles such as window.window, and getters that throw are passed over.
        const std::string found = d.js(
            "const key = " + json_string(key) +
            ";"
            "const hits = [];"
            "const seen = new Set();"
            "function visit(value, path, depth) {"
            "  if (typeof value === 'string') { if (value.includes(key)) hits.push(path); return; }"
            "  if (typeof value === 'function' && "
            "Function.prototype.toString.call(value).includes(key))"
            "    hits.push(path + ' (source)');"
            "  if (!value || (typeof value !== 'object' && typeof value !== 'function') ||"
            "      seen.has(value) || depth > 3) return;"
            "  seen.add(value);"
            "  for (const name of Object.getOwnPropertyNames(value)) {"
            "    let inner;"
            "    try { inner = value[name]; } catch { continue; }"
            "    visit(inner, path + '.' + name, depth + 1);"
            "  }"
            "}"
            "visit(window, 'window', 0);"
            "if (document.documentElement.outerHTML.includes(key)) hits.push('document');"
            "return hits;");
        // A hit is reported by its path, so a failure here names the place that holds the key.
        EXPECT_EQ(found, "[]");
    });
    EXPECT_EQ(code, 0);
}

TEST(Bridge, RequestsMadeBeforeTheTransportWaitAndGoOutInOrder) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // The bridge again, but without its transport: requests must wait for it.
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(d.view());
        // Removing the scripts does not change the page already showing; it takes the load below
        // to get a page without the transport.
        webkit_user_content_manager_remove_all_scripts(manager);
        for (std::string_view source :
             {embedded::kPostMessageObjectScript, embedded::kShellNamespaceScript,
              embedded::kPatternScript, embedded::kCoreScript}) {
            // The string_view is copied into a string because the C function needs text that ends
            // in a null byte.
            WebKitUserScript* script = webkit_user_script_new(
                std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(manager, script);
            // The manager keeps a reference of its own, so the one from creation is given back
            // here.
            webkit_user_script_unref(script);
        }
        d.load("quillora://localhost/");
        // The promises are not awaited, as they cannot settle yet. Each one records its refusal
        // when it comes, so the array shows the order of the answers.
        d.js(
            "const internals = window.__QUILLORA_INTERNALS__;"
            "window.order = [];"
            "for (const command of ['first', 'plugin:window|second', 'third']) {"
            "  internals.invoke(command).catch(e => window.order.push(String(e)));"
            "}");
        // Leaves time for an answer that should not come; without the wait, the empty array would
        // prove little.
        d.pump(0.3);
        EXPECT_EQ(d.js("return window.order;"), "[]");
        const std::string transport = render_transport_script(current_invoke_key());
        // A null world name runs the script in the page's own world, where the waiting requests
        // are. No callback is given, so the test polls for the three answers.
        webkit_web_view_evaluate_javascript(d.view(), transport.c_str(), -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        ASSERT_TRUE(d.wait_until([&] { return d.js("return window.order.length;", 2) == "3"; }, 5));
        // The plugin command sits between two plain ones and is refused for another reason, so the
        // order holds across both kinds of refusal.
        EXPECT_EQ(d.js("return window.order;"),
                  "[\"Command first not found\","
                  "\"Command plugin:window|second not allowed by ACL\","
                  "\"Command third not found\"]");
    });
    EXPECT_EQ(code, 0);
}

// Sends real button presses to a drag region, to a button inside one and to a plain element, and
// looks at whether the page's default action was prevented for each.
TEST(Bridge, APressOnADragRegionPreventsTheDefaultAction) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        d.load_html(
            "<style>div, button { display: block; width: 300px; height: 80px; }</style>"
            "<div id=region data-quillora-drag-region>drag here</div>"
            "<div data-quillora-drag-region><button id=inside>button</button></div>"
            "<div id=plain>plain</div>",
            "quillora://localhost/drag");
        // A capturing listener on window runs before the listeners further down, so it puts off
        // reading defaultPrevented with a zero timeout until they have had their turn.
        d.js(
            "window.seen = [];"
            "window.addEventListener('mousedown', e => setTimeout(() =>"
            "  window.seen.push([e.target.id, e.defaultPrevented]), 0), true);"
            "window.unhandled = [];"
            "window.addEventListener('unhandledrejection', e => "
            "window.unhandled.push(String(e.reason)));");
        auto pump = [&d](double s) { d.pump(s); };
        GtkWidget* view = GTK_WIDGET(d.view());
        for (const char* id : {"region", "inside", "plain"}) {
            // The point lies 20 pixels inside the element's top left corner. The boxes are 80
            // pixels high and stacked, so each press lands in its own.
            const json box =
                json::parse(d.js(std::string("const r = document.getElementById('") + id +
                                 "').getBoundingClientRect();"
                                 "return [r.left + 20, r.top + 20];"));
            ASSERT_TRUE(press_x_button(view, 1, box[0].get<int>(), box[1].get<int>(), pump));
            d.pump(0.3);
        }
        d.wait_until([&] { return d.js("return window.seen.length;") == "3"; }, 10);
        // Only the press on the region itself is taken for dragging; the button inside a region
        // keeps its default action and so still works as a button.
        EXPECT_EQ(d.js("return window.seen;"),
                  "[[\"region\",true],[\"inside\",false],[\"plain\",false]]");
        // The drag request was refused quietly.
        EXPECT_EQ(d.js("return window.unhandled;"), "[]");
    });
    EXPECT_EQ(code, 0);
}

TEST(Bridge, PageScriptsRunInTheirOrderWithTheirRoles) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // convertFileSrc encodes the path as a single component, slashes included: "/music/a
        // b.flac" becomes "%2Fmusic%2Fa%20b.flac". The second argument takes the place of the
        // "asset" scheme.
        EXPECT_EQ(d.js("const i = window.__QUILLORA_INTERNALS__;"
                       "return [i.plugins.path.sep, i.plugins.path.delimiter,"
                       "        typeof i.plugins.event.unregisterListener,"
                       "        i.convertFileSrc('/music/a b.flac'),"
                       "        i.convertFileSrc('x', 'media'),"
                       "        typeof window.__QUILLORA_EMIT_EVENT__,"
                       "        Object.isFrozen(window.__QUILLORA_POST_MESSAGE__)];"),
                  "[\"/\",\":\",\"function\",\"asset://localhost/%2Fmusic%2Fa%20b.flac\","
                  "\"media://localhost/x\",\"function\",true]");
        // Event delivery, and an unknown callback id that only warns.
        EXPECT_EQ(d.js("const i = window.__QUILLORA_INTERNALS__;"
                       "const got = [];"
                       "const id = i.transformCallback(e => got.push(e));"
                       "window.__QUILLORA_EMIT_EVENT__({event: 'tick', payload: 1}, [id]);"
                       "i.runCallback(12345, 'nobody');"
                       "return got.map(e => [e.event, e.payload, e.id === id]);"),
                  "[[\"tick\",1,true]]");
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
