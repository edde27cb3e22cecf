// The command bridge against a hostile server page, in the real engine: what page
// script can learn of the invoke key, what a frame of another origin can do with a
// leaked key, and what a flood of refused requests costs the program.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit/webkit.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "x_input.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's allocator interface (GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quillora::testing {
namespace {

using nlohmann::json;

// Installed by the page before it uses the bridge: every global, prototype method,
// getter, setter and hook the bridge could touch records what it is handed (and
// what `this` is) into window.seen, then does what the original did.
constexpr const char* kTraps = R"JS(
window.seen = [];
const seen = window.seen;
const originals = {
  keys: Reflect.ownKeys, get: Reflect.get, apply: Reflect.apply,
  isArray: Array.isArray, push: Array.prototype.push,
  Headers: Headers, entries: Headers.prototype.entries, Request: Request,
  stringify: JSON.stringify, String: String,
};
// Traps fire inside record() too (it iterates, calls, reads); those are skipped.
let recording = false;
function record(value, depth) {
  if (recording && !depth) return;
  const outer = !recording;
  recording = true;
  try {
    depth = depth || 0;
    if (typeof value === 'string') { originals.apply(originals.push, seen, [value]); return; }
    // Functions hold nothing readable; the window and the document hold everything
    // and would take minutes to walk.
    if (!value || typeof value !== 'object' || depth > 3 || value === window ||
        value === document || value === seen) return;
    try {
      if (value instanceof originals.Request) { record(value.headers, depth + 1); return; }
      if (value instanceof originals.Headers) {
        const it = originals.apply(originals.entries, value, []);
        for (let step = it.next(); !step.done; step = it.next()) record(step.value, depth + 1);
        return;
      }
    } catch (e) {}
    let names = [];
    try { names = originals.keys(value); } catch (e) { return; }
    for (let i = 0; i < names.length; i++) {
      const name = names[i];
      if (typeof name === 'string') originals.apply(originals.push, seen, [name]);
      try { record(originals.get(value, name), depth + 1); } catch (e) {}
    }
  } finally {
    if (outer) recording = false;
  }
}
const bare = (descriptor) => Object.setPrototypeOf(descriptor, null);
function wrap(owner, name) {
  const original = owner[name];
  if (typeof original !== 'function') return;
  const replacement = function (...args) {
    record(this); record(args);
    return new.target ? new original(...args) : originals.apply(original, this, args);
  };
  try { Object.defineProperty(owner, name, bare({ value: replacement, writable: true, configurable: true })); }
  catch (e) {}
}
for (const [owner, names] of [
  [Object, ['assign', 'keys', 'create', 'defineProperty', 'entries', 'fromEntries', 'freeze']],
  [JSON, ['stringify', 'parse']],
  [window, ['fetch', 'String', 'encodeURIComponent', 'Request', 'CustomEvent', 'Headers']],
  [Array, ['from', 'isArray']],
  [ArrayBuffer, ['isView']],
  [Headers.prototype, ['get', 'set', 'append']],
  [Promise.prototype, ['then', 'catch']],
  [EventTarget.prototype, ['dispatchEvent', 'addEventListener']],
  [String.prototype, ['toLowerCase', 'split', 'trim', 'slice', 'concat']],
  [Function.prototype, ['call', 'apply', 'bind']],
  [Reflect, ['apply', 'construct']],
]) {
  for (const name of names) wrap(owner, name);
}
// Getters and setters for every name a dictionary, a descriptor or a header
// object is read or written by, so that a lookup that reaches Object.prototype runs
// page code with the object in `this`.
for (const name of ['Ipc-Invoke-Key', 'ipc-invoke-key', 'Ipc-Callback', 'Ipc-Error',
                    'Content-Type', 'headers', 'body', 'method', 'signal', 'window', 'mode',
                    'credentials', 'cache', 'redirect', 'referrer', 'referrerPolicy',
                    'integrity', 'keepalive', 'priority', 'duplex', 'get', 'set', 'value',
                    'writable', 'enumerable', 'configurable', 'bubbles', 'cancelable',
                    'composed', 'detail', '__INVOKE_KEY__', 'cmd', 'options', 'then']) {
  Object.defineProperty(Object.prototype, name, bare({
    configurable: true,
    get() { record(this); return undefined; },
    set(v) { record(this); record(v); },
  }));
}
Object.prototype.toJSON = function () { record(this); return this; };
Object.prototype[Symbol.toPrimitive] = function (hint) {
  record(this);
  return hint === 'number' ? NaN : '[object]';
};
for (const proto of [Array.prototype, Object.getPrototypeOf([][Symbol.iterator]())]) {
  const name = proto === Array.prototype ? Symbol.iterator : 'next';
  const original = proto[name];
  proto[name] = function (...args) { record(this); return originals.apply(original, this, args); };
}
for (const type of [Map, ArrayBuffer, Uint8Array, Object, Array, Headers]) {
  const hasInstance = Function.prototype[Symbol.hasInstance];
  Object.defineProperty(type, Symbol.hasInstance, bare({
    configurable: true,
    value(v) { record(v); return originals.apply(hasInstance, this, [v]); },
  }));
}
document.addEventListener('quillora-bridge-message', e => record(e.detail), true);
window.record = record; window.originals = originals;
)JS";

// Counts the messages that reach the bridge's message handler into `count`.
void count_messages_to_the_bridge(WebKitWebView* view, int& count) {
    // The part after the two colons limits the signal to the handler named ipc, so messages to
    // other handlers are not counted. The connection keeps the address of count and is not undone
    // here, so count has to live for as long as the view can still deliver messages. The unary
    // plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect(webkit_web_view_get_user_content_manager(view), "script-message-received::ipc",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer counter) {
                         ++*static_cast<int*>(counter);
                     }),
                     &count);
}

// Then the page uses the bridge every way it can: payloads with hooks, maps and
// bytes, extra headers (one that fetch refuses), and reports each outcome.
constexpr const char* kUseTheBridge = R"JS(
const internals = window.__QUILLORA_INTERNALS__;
const originals = window.originals;
const settle = (p) => Promise.race([
  p.then(v => 'resolved',
         e => 'rejected: ' + (typeof e === 'string' ? e : 'not a text: ' + originals.stringify(Reflect.ownKeys(e)))),
  new Promise(r => setTimeout(() => r('pending'), 3000))]);
const payloads = [
  {}, { toJSON() { record(this); return { x: 1 }; } }, new Map([['a', 1]]),
  new Uint8Array([1, 2]), [1, 2, 3], { __QUILLORA_TO_IPC__() { record(this); return 7; } },
];
const outcomes = [];
for (const payload of payloads) {
  outcomes.push(await settle(internals.invoke('plugin:window|close', payload,
      { headers: { 'X-Extra': 'e', 'ipc-invoke-key': 'mine' } })));
}
outcomes.push(await settle(internals.invoke('plugin:window|close', {},
    { headers: { 'bad header': 'x' } })));
outcomes.push(await settle(internals.invoke('greet')));
return outcomes;
)JS";

// One program run visits both pages in turn. On each it installs the traps, uses the bridge
// through them, checks the eight outcomes, and then searches everything the traps recorded for the
// real key. The traps come first because a lookup made before them would go unrecorded.
TEST(HostilePage, FindsNoKeyWhateverItReplaces) {
    HttpsServer server;
    ASSERT_TRUE(server.ok());
    server.set_page("/hostile", "<title>hostile</title>");
    // The same page where the engine refuses every fetch to the command scheme, so
    // that the bridge moves to the message handler.
    server.set_page("/hostile-locked", "<title>locked</title>", "text/html",
                    {{"Content-Security-Policy", "connect-src 'self'"}});
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        const std::string key = current_invoke_key();
        // The server's certificate is self-signed, so without this exception the session would
        // refuse both pages.
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");
        // Both pages add to this one counter, so each round compares it with the value it had when
        // the round began.
        int posted = 0;
        count_messages_to_the_bridge(d.view(), posted);

        // settle() puts "rejected: " before the text of the error, so this is the program's own
        // refusal as the page reports it.
        const std::string not_allowed = "rejected: Command plugin:window|close not allowed by ACL";
        struct Page {
            const char* path;
            bool locked;
        };
        for (const Page page : {Page{"/hostile", false}, Page{"/hostile-locked", true}}) {
            SCOPED_TRACE(page.path);
            // Taken before the page loads, so a message sent at any point of this round counts
            // towards it.
            const int posted_before = posted;
            d.load(server.origin() + page.path);
            ASSERT_TRUE(d.wait_for_load());
            // Each script runs as a function body of its own, which is why kTraps leaves record
            // and originals on window: the next script reads them from there.
            d.js(kTraps);
            // Each settle gives up after 3 seconds, so the eight calls, awaited one after another,
            // wait about 24 seconds at worst, well inside the 60 given here.
            const std::string used = d.js(kUseTheBridge, 60);
            // With exceptions off, text that is not JSON becomes a discarded value; the next
            // assertion then fails and prints the raw text instead of throwing through the
            // program's main loop.
            const json outcomes = json::parse(used, nullptr, false);
            ASSERT_TRUE(outcomes.is_array()) << used;
            // Six payloads, the call with the bad header and the call without arguments make
            // eight. The indexes below rely on that order.
            ASSERT_EQ(outcomes.size(), 8u) << outcomes.dump();
            // The bridge still works under the traps: every command is refused...
            for (std::size_t i = 0; i < 6; ++i) {
                EXPECT_EQ(outcomes[i], not_allowed) << i;
            }
            // ...a header fetch refuses fails that request alone...
            if (!page.locked) {
                // fetch throws on the header name with a space before any request exists, so the
                // text is the engine's and differs from the program's refusal. The find accepts
                // whatever wording follows the prefix.
                EXPECT_NE(outcomes[6].get<std::string>().find("rejected: "), std::string::npos);
                EXPECT_NE(outcomes[6], not_allowed);
                // Seven other calls ran around the failed one, so an unchanged count shows that
                // none of them left the command scheme because of it.
                EXPECT_EQ(posted, posted_before) << "the page moved to the message handler";
            }
            // This call passes neither payload nor options, and it comes after the failed one, so
            // its answer also shows that the bridge outlived that failure.
            EXPECT_EQ(outcomes[7], "rejected: Command greet not allowed by ACL");
            if (page.locked) {
                // Eight calls were made and seven must have come through the handler, which leaves
                // room for one that did not. Without this check the locked page could pass without
                // testing the second channel at all.
                EXPECT_GE(posted - posted_before, 7);
            }
            // ...and nothing any trap saw holds the key (looked for in the page once
            // every trap has had its turn).
            const json found =
                json::parse(d.js("const key = " + json_string(key) +
                                     ";"
                                     "let hits = 0;"
                                     "for (let i = 0; i < window.seen.length; i++) {"
                                     "  if (window.seen[i].indexOf(key) >= 0) hits++;"
                                     "}"
                                     "return [window.seen.length, hits];",
                                 60));
            // found holds two numbers: how many texts the traps recorded and how many of them
            // contain the key. The search runs in the page with indexOf, which kTraps leaves
            // unwrapped.
            ASSERT_TRUE(found.is_array()) << found.dump();
            // Zero hits would also come from traps that failed to install, so a large record is
            // required before the zero below means anything.
            EXPECT_GT(found[0].get<int>(), 1000) << "the traps recorded next to nothing";
            EXPECT_EQ(found[1], 0);
        }
    });
    // A failed ASSERT inside the lambda leaves just the lambda, so this line runs in any case and
    // checks how the program itself ended.
    EXPECT_EQ(code, 0);
}

TEST(HostilePage, AFrameOfAnotherOriginGetsNothingWithALeakedKey) {
    HttpsServer server;
    ASSERT_TRUE(server.ok());
    const std::string port = server.origin().substr(server.origin().rfind(':') + 1);
    const std::string frame_origin = "https://localhost:" + port;
    // The window tells the frame's two messages apart by content: the text 'ready' sets a flag,
    // and anything else is stored as the report.
    server.set_page(
        "/main",
        "<title>main</title><script>"
        "addEventListener('message', e => {"
        "  if (e.data === 'ready') window.frameReady = true; else window.report = e.data;"
        "});</script><iframe id=f src='" +
            frame_origin + "/frame'></iframe>");
    // The frame waits for the key, then tries both channels with it and reports.
    server.set_page("/frame", R"(<script>
addEventListener('message', async (event) => {
  const key = event.data;
  const report = {};
  report.bridge = typeof window.__QUILLORA_INTERNALS__;
  report.handler = typeof (window.webkit && window.webkit.messageHandlers &&
                           window.webkit.messageHandlers.ipc);
  report.scheme = await Promise.race([
    fetch('ipc://localhost/greet', { method: 'POST', body: '{}', headers: {
      'Content-Type': 'application/json', 'Ipc-Invoke-Key': key,
      'Ipc-Callback': '1', 'Ipc-Error': '2' } }).then(r => 'answered ' + r.status, () => 'failed'),
    new Promise(r => setTimeout(() => r('pending'), 3000))]);
  document.dispatchEvent(new CustomEvent('quillora-bridge-message', { detail: JSON.stringify(
    { cmd: 'greet', callback: 1, error: 2, payload: {}, __INVOKE_KEY__: key }) }));
  parent.postMessage(JSON.stringify(report), '*');
});
parent.postMessage('ready', '*');
</script>)");
    // Created before the program starts and read after it ends, so the refusal line is caught
    // whenever it is written.
    StderrCapture stderr_text;
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        const std::string key = current_invoke_key();
        WebKitNetworkSession* session = webkit_web_view_get_network_session(d.view());
        // The exception is kept per host. The same certificate therefore has to be allowed twice,
        // once for the window's host and once for the frame's; without the second the frame would
        // not load.
        webkit_network_session_allow_tls_certificate_for_host(session, server.certificate(),
                                                              "127.0.0.1");
        webkit_network_session_allow_tls_certificate_for_host(session, server.certificate(),
                                                              "localhost");
        int posted = 0;
        count_messages_to_the_bridge(d.view(), posted);
        d.load(server.origin() + "/main");
        ASSERT_TRUE(d.wait_for_load());
        // The frame adds its message listener before it posts 'ready', so a key sent after this
        // point cannot be lost.
        ASSERT_TRUE(
            d.wait_until([&] { return d.js("return window.frameReady === true;", 2) == "true"; }));
        // json_string quotes the key as a script literal. The target '*' lets the message through
        // to a frame whose origin is not the window's.
        d.js("document.getElementById('f').contentWindow.postMessage(" + json_string(key) +
             ", '*');");
        // d.js hands back JSON text, so the string result carries its own quotes. The report takes
        // up to 3 seconds, since the frame gives its fetch that long.
        ASSERT_TRUE(
            d.wait_until([&] { return d.js("return typeof window.report;", 2) == "\"string\""; }));
        const std::string report = d.js("return window.report;");
        // The report is encoded twice: the frame turned it into a string, and d.js encoded that
        // string again. The inner parse undoes the second step, the outer one yields the object.
        const json result = json::parse(json::parse(report).get<std::string>());
        EXPECT_EQ(result["bridge"], "undefined");
        EXPECT_EQ(result["handler"], "undefined");
        // 'failed' means that fetch rejected. An answer of any status would read 'answered' with
        // its number, and three seconds of silence would read 'pending', so both of those fail
        // here.
        EXPECT_EQ(result["scheme"], "failed");
        // The event dispatched by the frame could reach the handler a little later than the
        // report, so the loop runs on before the count is taken as final.
        d.pump(0.5);
        EXPECT_EQ(posted, 0);
        // The page in the window itself is still served.
        EXPECT_EQ(d.js("return await window.__QUILLORA_INTERNALS__.invoke('greet')"
                       "  .catch(e => String(e));"),
                  json_string("Command greet not allowed by ACL"));
    });
    EXPECT_EQ(code, 0);
    // This shows that the frame's request did reach the program and was turned down there, rather
    // than being stopped earlier by the engine.
    EXPECT_NE(stderr_text.text().find("refused a bridge request from a frame"), std::string::npos);
}

// Two checks in one run: a page cannot navigate to the command scheme, and the bridge's globals
// exist on the program's start page but not on other content loaded into the same view.
TEST(HostilePage, TheBridgeStaysOffOtherPagesAndTheSchemeIsNoPlaceToGo) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // Copied into a string, because the returned text belongs to the view and may be replaced
        // when its address changes.
        const std::string start = webkit_web_view_get_uri(d.view());
        d.js("location.href = 'ipc://localhost/greet';");
        // Navigation is asynchronous. Without this second the address would be compared before the
        // navigation had a chance to happen.
        d.pump(1);
        EXPECT_EQ(webkit_web_view_get_uri(d.view()), start);
        // The control for the loop below: the same expression finds the bridge here, so
        // "undefined" there is a real difference.
        EXPECT_EQ(d.js("return typeof window.__QUILLORA_INTERNALS__;"), "\"object\"");

        for (const char* base : {"http://127.0.0.1:9/plain", "about:blank"}) {
            SCOPED_TRACE(base);
            d.load_html("<title>other</title>", base);
            EXPECT_EQ(d.js("return [typeof window.__QUILLORA_INTERNALS__, typeof "
                           "window.__QUILLORA_POST_MESSAGE__, typeof window.isQuillora];"),
                      "[\"undefined\",\"undefined\",\"undefined\"]");
        }
    });
    EXPECT_EQ(code, 0);
}

// A server page that asks for the user's screen, from the user's own click, gets
// nothing: no server's web interface needs it, and the engine would hand it to
// the desktop's screen-sharing portal without asking the program.
TEST(HostilePage, APageThatAsksForTheScreenGetsNothing) {
    // The button covers 400 by 300 pixels from the view's top left corner, so the press at 200,
    // 150 lands in its middle. The page records which of its outcomes occurred, and the test
    // accepts just the one where the engine offers no function to call.
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        server.set_page("/share", R"(<!doctype html><title>Share</title>
<button id="b" style="position:fixed;left:0;top:0;width:400px;height:300px">Share</button>
<script>
window.outcome = null;
document.getElementById('b').addEventListener('click', () => {
  const devices = navigator.mediaDevices;
  if (!devices || typeof devices.getDisplayMedia !== 'function') {
    outcome = 'no way to ask';
    return;
  }
  devices.getDisplayMedia({ video: true }).then((stream) => { outcome = 'stream'; },
                                                (e) => { outcome = 'refused: ' + e.name; });
});
</script>)");
        ASSERT_TRUE(connect_to_page(d, server, "/share", "Share"));
        // Engines expose mediaDevices to secure contexts alone. Without this check the expected
        // outcome could come from an insecure page instead of from the program's settings.
        EXPECT_EQ(d.js("return window.isSecureContext;"), "true");
        // The press goes through the X server, so the page sees a real user gesture; a click made
        // by script would not count as one.
        ASSERT_TRUE(
            press_x_button(GTK_WIDGET(d.view()), 1, 200, 150, [&](double s) { d.pump(s); }));
        json outcome;
        // The result is ignored on purpose: if the click never arrives, outcome stays null and the
        // comparison below fails and prints it.
        d.wait_until(
            [&] {
                outcome = json::parse(d.js("return outcome;", 2), nullptr, false);
                return outcome.is_string();
            },
            10);
        // 'refused: ...' fails as well, since it would mean that the page was able to ask.
        EXPECT_EQ(outcome, "no way to ask") << outcome.dump();
    });
    EXPECT_EQ(code, 0);
}

// Bytes the program's own allocations hold now (not counting memory the
// sanitizer keeps back from reuse).
std::size_t live_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks counts blocks in use, so memory that was freed but not yet given back to the system
    // does not look like growth.
    return mallinfo2().uordblks;
#endif
}

// Three stages share one run: 50,000 requests with a wrong key while heap and log are measured,
// two messages of 100 MB, and a quit by keyboard during a new flood. The results live outside the
// lambda because they are checked after the program has ended.
TEST(HostilePage, AFloodOfRefusedRequestsStaysCheapAndQuitStillAnswers) {
    StderrCapture stderr_text;
    std::size_t before = 0;
    std::size_t after = 0;
    bool window_gone = false;
    // Stays negative if the lambda returns before the quit is timed, and the check for zero or
    // more at the end then fails.
    double quit_seconds = -1;
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // What the program printed while starting is cut off later by this length, so just the
        // flood's lines are counted.
        const std::string before_text = stderr_text.text();
        // Lets work left over from loading finish, so that it does not count as part of the heap
        // before the flood.
        d.pump(0.5);
        before = live_heap_bytes();
        const auto flood_start = std::chrono::steady_clock::now();
        // 50,000 requests with a wrong key, fired in batches without waiting for
        // answers that never come; the page counts those that end.
        d.js(R"JS(
window.ended = 0;
window.sent = 0;
const headers = { 'Content-Type': 'application/json', 'Ipc-Invoke-Key': 'WRONGwrongWRONGwrong',
                  'Ipc-Callback': '1', 'Ipc-Error': '2' };
(async () => {
  while (window.sent < 50000) {
    for (let i = 0; i < 500; i++, window.sent++) {
      fetch('ipc://localhost/greet', { method: 'POST', body: '{}', headers })
        .then(() => window.ended++, () => window.ended++);
    }
    await new Promise(r => setTimeout(r, 0));
  }
})();
)JS");
        // The script returns at once and its loop goes on in the page: 100 batches of 500, with a
        // timer between them. The wait accepts up to 64 requests that have not ended.
        ASSERT_TRUE(d.wait_until(
            [&] { return d.js("return window.ended >= 50000 - 64;", 5) == "true"; }, 240))
            << d.js("return [window.sent, window.ended];");
        d.pump(0.5);
        // Taken before the 100 MB messages, so their buffers cannot distort the figure.
        after = live_heap_bytes();
        const std::string lines = stderr_text.text().substr(before_text.size());
        // The line is limited to a burst of five and two a second; how long the
        // flood takes depends on the machine (and the sanitizers), so the bound does.
        const double flood_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - flood_start).count();
        // For a flood of 10 seconds the bound is 5 + 20 + 20 = 45 lines, the last 20 being slack,
        // against 50,000 refusals. One line per request would exceed it at once.
        EXPECT_LT(static_cast<double>(std::count(lines.begin(), lines.end(), '\n')),
                  5 + 2 * flood_seconds + 20)
            << flood_seconds << " s\n"
            << lines.substr(0, 2000);
        // The limiter has to say that it dropped lines; a log that merely went quiet would pass
        // the bound above but fail here.
        EXPECT_NE(lines.find("more like it left out"), std::string::npos);

        // A 100 MB message: the relay refuses it before it leaves the page, and a
        // 100 MB command-scheme body is refused unread.
        EXPECT_EQ(d.js(R"JS(
const big = 'x'.repeat(100 * 1024 * 1024);
window.__QUILLORA_POST_MESSAGE__.postMessage('{"cmd":"' + big + '"}');
const answer = await window.__QUILLORA_INTERNALS__.invoke('greet', new TextEncoder().encode(big))
  .catch(e => String(e));
return answer.startsWith('request body is larger than');
)JS",
                       60),
                  "true");

        // Quit while the page floods the bridge again.
        d.js(R"JS(
window.flooding = true;
(async () => {
  const internals = window.__QUILLORA_INTERNALS__;
  while (window.flooding) {
    for (let i = 0; i < 200; i++) {
      internals.invoke('greet', { filler: 'y'.repeat(100000) }).catch(() => {});
      fetch('ipc://localhost/greet', { method: 'POST', body: '{}', headers: {
        'Ipc-Invoke-Key': 'WRONGwrongWRONGwrong', 'Ipc-Callback': '1', 'Ipc-Error': '2' } })
        .catch(() => {});
    }
    await new Promise(r => setTimeout(r, 0));
  }
})();
)JS");
        // Gives the new flood a second to build up, so that the quit has to compete with requests
        // already under way.
        d.pump(1);
        g_signal_connect(d.window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) {
                             *static_cast<bool*>(flag) = true;
                         }),
                         &window_gone);
        GtkWidget* view = GTK_WIDGET(d.view());
        auto pump = [&d](double s) { d.pump(s); };
        // The X server sends key events to the focused window, so the press below depends on this.
        ASSERT_TRUE(focus_x_window(view, pump));
        // The clock starts before the key is sent, so the measured time includes delivering the
        // key as well as closing the window.
        const auto pressed = std::chrono::steady_clock::now();
        // The helper calls this back while it waits. Once the window is gone the callback does
        // nothing, so the loop is not driven for a closed window.
        ASSERT_TRUE(press_x_key(view, "q", {"Control_L"}, [&](double s) {
            if (!window_gone) {
                d.pump(s);
            }
        }));
        // Waits longer than the one second allowed, so a slow quit is reported with its real time.
        d.wait_until([&] { return window_gone; }, 5);
        quit_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    });
    EXPECT_EQ(code, 0);
    // Converted before subtracting: both values are unsigned, and a heap that shrank would
    // otherwise wrap to a huge growth.
    const double growth_mib = (static_cast<double>(after) - static_cast<double>(before)) / 1048576;
    std::printf(
        "live heap before %.1f MiB, after 50,000 refused requests %.1f MiB; quit took %.2f s\n",
        static_cast<double>(before) / 1048576, static_cast<double>(after) / 1048576, quit_seconds);
    EXPECT_LT(growth_mib, 50);
    EXPECT_TRUE(window_gone);
    EXPECT_GE(quit_seconds, 0);
    EXPECT_LT(quit_seconds, 1.0);
}

// The same flood from a frame of another origin, which the program refuses for
// its origin before it looks at the key: it costs the program no more than the
// page's own flood does, and none of it stays.
TEST(HostilePage, AFramesFloodOfRefusedRequestsStaysCheap) {
    // The frame starts flooding when it gets a message, so the heap can be measured with both
    // pages loaded and idle. It reports its progress by message because the window cannot read the
    // variables of another origin.
    HttpsServer server;
    ASSERT_TRUE(server.ok());
    const std::string port = server.origin().substr(server.origin().rfind(':') + 1);
    server.set_page("/main",
                    "<title>main</title><script>addEventListener('message', e => {"
                    "window.frameSays = e.data; });</script>"
                    "<iframe id=f src='https://localhost:" +
                        port + "/frame'></iframe>");
    // The frame floods when the window hands it a key, and tells the window how
    // many of its requests have ended.
    server.set_page("/frame", R"(<script>
window.ended = 0;
window.sent = 0;
setInterval(() => parent.postMessage([window.sent, window.ended], '*'), 100);
addEventListener('message', async (event) => {
  const count = 50000;
  const key = event.data;
  const headers = { 'Content-Type': 'application/json', 'Ipc-Invoke-Key': key,
                    'Ipc-Callback': '1', 'Ipc-Error': '2' };
  while (window.sent < count) {
    for (let i = 0; i < 500; i++, window.sent++) {
      fetch('ipc://localhost/greet', { method: 'POST', body: '{}', headers })
        .then(() => window.ended++, () => window.ended++);
    }
    await new Promise(r => setTimeout(r, 0));
  }
});
</script>)");
    std::size_t before = 0;
    std::size_t after = 0;
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        WebKitNetworkSession* session = webkit_web_view_get_network_session(d.view());
        // Window and frame use different hosts, and each needs its own exception for the
        // certificate.
        for (const char* host : {"127.0.0.1", "localhost"}) {
            webkit_network_session_allow_tls_certificate_for_host(session, server.certificate(),
                                                                  host);
        }
        d.load(server.origin() + "/main");
        ASSERT_TRUE(d.wait_for_load());
        // The first report comes from a timer, which fires after the frame's script has run to its
        // end, so the frame's listener is in place by then.
        ASSERT_TRUE(d.wait_until(
            [&] { return d.js("return Array.isArray(window.frameSays);", 2) == "true"; }));
        d.pump(0.5);
        before = live_heap_bytes();
        // With the window's own key, as a frame that learnt it would.
        d.js("document.getElementById('f').contentWindow.postMessage(" +
             json_string(current_invoke_key()) + ", '*');");
        // frameSays[1] is the number of ended requests. All 50,000 have to end here, whether by an
        // answer or by an error.
        ASSERT_TRUE(d.wait_until(
            [&] { return d.js("return window.frameSays[1] >= 50000;", 5) == "true"; }, 240))
            << d.js("return window.frameSays;");
        d.pump(0.5);
        after = live_heap_bytes();
    });
    EXPECT_EQ(code, 0);
    const double growth_mib = (static_cast<double>(after) - static_cast<double>(before)) / 1048576;
    std::printf("live heap before %.1f MiB, after 50,000 refused requests from a frame %.1f MiB\n",
                static_cast<double>(before) / 1048576, static_cast<double>(after) / 1048576);
    // Growth of 50 MiB would be about 1 KiB for each refused request, so keeping even a small
    // record of each would show.
    EXPECT_LT(growth_mib, 50);
}

}  // namespace
}  // namespace quillora::testing
