/*
 * Checks both directions of the command scheme: an HTTP-style request becomes either a
 * BridgeRequest or a refusal, and an Answer becomes an HTTP response. Most tests take
 * good_request(), change one thing and hand it to check_scheme_request, whose variant result shows
 * which way it went. The tables of cases hold that change together with the expected outcome, so a
 * new rule usually needs just one more row. Responses of each kind must also carry the
 * cross-origin headers that expect_cors looks for.
 */
#include "bridge/command_scheme.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

constexpr const char* kKey = "0123456789abcdefghij";

// The starting point for the cases below, which depend on its details: the path is
// percent-encoded, there are five headers, and the body is 7 bytes long, which the raw bytes case
// counts.
SchemeRequest good_request() {
    SchemeRequest r;
    r.method = "POST";
    r.path = "/plugin%3Awindow%7Cstart_dragging";
    r.headers = {{"Content-Type", "application/json"},
                 {"Ipc-Invoke-Key", kKey},
                 {"Origin", "quillora://localhost"},
                 {"Ipc-Callback", "12"},
                 {"Ipc-Error", "13"}};
    const std::string body = R"({"a":1})";
    r.body.assign(body.begin(), body.end());
    return r;
}

std::string body_text(const HttpResponse& r) {
    return std::string(r.body.begin(), r.body.end());
}

void set_header(SchemeRequest& r, const std::string& name, std::optional<std::string> value) {
    // Matches the exact spelling used in good_request(), so a name in another case would leave the
    // old header in place beside the new one. Passing nullopt only removes. A new value goes to
    // the end of the list, which is fine as headers are found by name.
    std::erase_if(r.headers, [&](const auto& h) { return h.first == name; });
    if (value) {
        r.headers.emplace_back(name, *value);
    }
}

void expect_cors(const HttpResponse& r) {
    // ASSERT leaves only this helper, not the calling test, but that is enough to protect the
    // dereference on the next line.
    ASSERT_NE(r.header("Access-Control-Allow-Origin"), nullptr);
    EXPECT_EQ(*r.header("Access-Control-Allow-Origin"), "*");
    ASSERT_NE(r.header("Access-Control-Expose-Headers"), nullptr);
    // A page from another origin can read the body thanks to the header above, but a browser hides
    // Ipc-Response from its scripts unless it is named here.
    EXPECT_EQ(*r.header("Access-Control-Expose-Headers"), "Ipc-Response");
}

TEST(CommandScheme, AcceptedRequestBecomesABridgeRequest) {
    const SchemeOutcome out = check_scheme_request(good_request());
    ASSERT_TRUE(std::holds_alternative<BridgeRequest>(out));
    const BridgeRequest& r = std::get<BridgeRequest>(out);
    // The path lost its leading slash, and %3A and %7C were decoded to ":" and "|".
    EXPECT_EQ(r.command, "plugin:window|start_dragging");
    EXPECT_EQ(r.callback, 12u);
    EXPECT_EQ(r.error, 13u);
    // The nested braces build an object with the member "a", not an array.
    EXPECT_EQ(std::get<nlohmann::json>(r.payload), nlohmann::json({{"a", 1}}));
    EXPECT_EQ(r.invoke_key, kKey);
    // The address is taken from the Origin header, so it has no path.
    EXPECT_EQ(r.url, "quillora://localhost");
    EXPECT_EQ(r.headers.size(), 5u);
}

// Each case changes one thing of a good request; the first failing check answers.
struct Refusal {
    const char* what;
    // Edits a fresh copy of the good request, so cases do not affect each other.
    std::function<void(SchemeRequest&)> change;
    int status;
    // Left empty when the message is the JSON parser's own; then only "parse error" is looked for.
    std::string text;
};

TEST(CommandScheme, EveryCheckRefusesInOrderWithItsText) {
    // Clearing all headers gives the message about the key, which shows that the key is checked
    // before Origin and the two ids, and that a missing Content-Type is no error. "Not text"
    // covers control characters and bytes outside ASCII. The ids are unsigned 32-bit numbers, so
    // 4294967296 is the first one too large, and spaces, signs without digits and hex are refused.
    // A malformed media type and a well-formed one that is not supported get different messages.
    const std::vector<Refusal> cases = {
        {"GET", [](auto& r) { r.method = "GET"; }, 405, "only POST and OPTIONS are allowed"},
        {"lower-case post", [](auto& r) { r.method = "post"; }, 405,
         "only POST and OPTIONS are allowed"},
        {"view gone", [](auto& r) { r.view_alive = false; }, 500,
         "failed to acquire webview reference"},
        {"bad media type", [](auto& r) { set_header(r, "Content-Type", "json"); }, 500,
         "unknown content type"},
        {"bad media type parameter",
         [](auto& r) { set_header(r, "Content-Type", "application/json; charset"); }, 500,
         "unknown content type"},
        {"no key, nothing else either", [](auto& r) { r.headers.clear(); }, 500,
         "missing Ipc-Invoke-Key header"},
        {"no key", [](auto& r) { set_header(r, "Ipc-Invoke-Key", std::nullopt); }, 500,
         "missing Ipc-Invoke-Key header"},
        {"key not text", [](auto& r) { set_header(r, "Ipc-Invoke-Key", "k\xc3\xa9y"); }, 500,
         "Ipc invoke key header value must be a string"},
        {"no origin", [](auto& r) { set_header(r, "Origin", std::nullopt); }, 500,
         "missing Origin header"},
        {"origin not text", [](auto& r) { set_header(r, "Origin", "https://n\x01s"); }, 500,
         "Origin header value must be a string"},
        {"null origin", [](auto& r) { set_header(r, "Origin", "null"); }, 500,
         "Origin header is not a valid URL"},
        {"hostless https origin", [](auto& r) { set_header(r, "Origin", "https://"); }, 500,
         "Origin header is not a valid URL"},
        {"bad port", [](auto& r) { set_header(r, "Origin", "https://nas:99999"); }, 500,
         "Origin header is not a valid URL"},
        {"no callback", [](auto& r) { set_header(r, "Ipc-Callback", std::nullopt); }, 500,
         "missing Ipc-Callback header"},
        {"callback not text", [](auto& r) { set_header(r, "Ipc-Callback", "1\x7f"); }, 500,
         "Ipc callback header value must be a string"},
        {"callback 2^32", [](auto& r) { set_header(r, "Ipc-Callback", "4294967296"); }, 500,
         "Ipc callback header value must be a numeric string"},
        {"callback -1", [](auto& r) { set_header(r, "Ipc-Callback", "-1"); }, 500,
         "Ipc callback header value must be a numeric string"},
        {"callback empty", [](auto& r) { set_header(r, "Ipc-Callback", ""); }, 500,
         "Ipc callback header value must be a numeric string"},
        {"callback +", [](auto& r) { set_header(r, "Ipc-Callback", "+"); }, 500,
         "Ipc callback header value must be a numeric string"},
        {"callback spaced", [](auto& r) { set_header(r, "Ipc-Callback", " 7"); }, 500,
         "Ipc callback header value must be a numeric string"},
        {"no error id", [](auto& r) { set_header(r, "Ipc-Error", std::nullopt); }, 500,
         "missing Ipc-Error header"},
        {"error id not text", [](auto& r) { set_header(r, "Ipc-Error", "\xff"); }, 500,
         "Ipc error header value must be a string"},
        {"error id hex", [](auto& r) { set_header(r, "Ipc-Error", "0x10"); }, 500,
         "Ipc error header value must be a numeric string"},
        {"text/plain", [](auto& r) { set_header(r, "Content-Type", "text/plain"); }, 500,
         "content type text/plain is not implemented"},
        {"bad json",
         [](auto& r) {
             // Starts like an object but has no quoted name, so the parser gives up on it.
             r.body = {'{', 'x'};
         },
         500, ""},  // the parser's own text
    };
    for (const Refusal& c : cases) {
        SchemeRequest request = good_request();
        c.change(request);
        const SchemeOutcome out = check_scheme_request(request);
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(out)) << c.what;
        const HttpResponse& r = std::get<HttpResponse>(out);
        EXPECT_EQ(r.status, c.status) << c.what;
        ASSERT_NE(r.header("Content-Type"), nullptr) << c.what;
        EXPECT_EQ(*r.header("Content-Type"), "text/plain") << c.what;
        if (!c.text.empty()) {
            EXPECT_EQ(body_text(r), c.text) << c.what;
        } else {
            EXPECT_NE(body_text(r).find("parse error"), std::string::npos) << body_text(r);
        }
        // Refusals need these headers too, or a page from another origin could not read why it was
        // turned away.
        expect_cors(r);
    }
}

TEST(CommandScheme, AcceptedVariants) {
    struct Variant {
        const char* what;
        std::function<void(SchemeRequest&)> change;
        // Runs only once the request has been accepted, so it can look at the BridgeRequest
        // directly.
        std::function<void(const BridgeRequest&)> check;
    };
    // A leading plus sign is allowed in an id, and 4294967295 is the largest that fits. Without a
    // readable content type the body is kept as raw bytes, while an empty JSON body counts as {}.
    // In the command path %7C is decoded, the broken escape %zz stays as it is, and %FF, which is
    // not valid UTF-8, turns into the replacement character, written here as ef bf bd.
    const std::vector<Variant> cases = {
        {"+7 is 7", [](auto& r) { set_header(r, "Ipc-Callback", "+7"); },
         [](const BridgeRequest& b) { EXPECT_EQ(b.callback, 7u); }},
        {"largest id", [](auto& r) { set_header(r, "Ipc-Error", "4294967295"); },
         [](const BridgeRequest& b) { EXPECT_EQ(b.error, 4294967295u); }},
        {"no content type: raw bytes", [](auto& r) { set_header(r, "Content-Type", std::nullopt); },
         [](const BridgeRequest& b) {
             ASSERT_TRUE(std::holds_alternative<Bytes>(b.payload));
             // The body is untouched: the seven characters of {"a":1}.
             EXPECT_EQ(std::get<Bytes>(b.payload).size(), 7u);
         }},
        {"content type that is not text: raw bytes",
         [](auto& r) { set_header(r, "Content-Type", "application/json\x01"); },
         [](const BridgeRequest& b) { EXPECT_TRUE(std::holds_alternative<Bytes>(b.payload)); }},
        {"json with parameters and case",
         [](auto& r) { set_header(r, "Content-Type", "Application/JSON; charset=\"utf-8\""); },
         [](const BridgeRequest& b) {
             EXPECT_TRUE(std::holds_alternative<nlohmann::json>(b.payload));
         }},
        {"empty json body is an empty object", [](auto& r) { r.body.clear(); },
         [](const BridgeRequest& b) {
             EXPECT_EQ(std::get<nlohmann::json>(b.payload), nlohmann::json::object());
         }},
        {"header names in any case",
         [](auto& r) {
             for (auto& h : r.headers) {
                 // Changes the names only; the values, among them the invoke key, stay as they
                 // were.
                 for (auto& c : h.first) c = static_cast<char>(std::tolower(c));
             }
         },
         [](const BridgeRequest& b) { EXPECT_EQ(b.callback, 12u); }},
        {"command decoded leniently, invalid UTF-8 replaced",
         [](auto& r) { r.path = "/plugin:a%7Cb%zz%FF"; },
         [](const BridgeRequest& b) { EXPECT_EQ(b.command, "plugin:a|b%zz\xef\xbf\xbd"); }},
        // As deep as a body may nest (deeper is refused unparsed: bridge_limits_test).
        {"JSON nested to the limit",
         [](auto& r) {
             // Every bracket is closed, so this is valid JSON and only its depth is being tried.
             // One level more would be refused.
             const std::string deep =
                 std::string(kMaxBridgeJsonDepth, '[') + std::string(kMaxBridgeJsonDepth, ']');
             r.body.assign(deep.begin(), deep.end());
         },
         [](const BridgeRequest& b) {
             EXPECT_TRUE(std::get<nlohmann::json>(b.payload).is_array());
         }},
        {"remote origin with a port",
         [](auto& r) { set_header(r, "Origin", "https://nas.example:8920"); },
         [](const BridgeRequest& b) { EXPECT_EQ(b.url, "https://nas.example:8920"); }},
    };
    for (const Variant& c : cases) {
        SchemeRequest request = good_request();
        c.change(request);
        const SchemeOutcome out = check_scheme_request(request);
        // The message after the assertion is evaluated only when it fails, which is when the
        // variant holds an HttpResponse and std::get is valid.
        ASSERT_TRUE(std::holds_alternative<BridgeRequest>(out))
            << c.what << ": " << body_text(std::get<HttpResponse>(out));
        c.check(std::get<BridgeRequest>(out));
    }
}

TEST(CommandScheme, OptionsAndAnswers) {
    SchemeRequest options = good_request();
    options.method = "OPTIONS";
    // A browser's preflight request asks for permission before the real one and does not carry the
    // Ipc headers, so OPTIONS has to be answered before any of them is required.
    options.headers.clear();
    const HttpResponse pre = std::get<HttpResponse>(check_scheme_request(options));
    EXPECT_EQ(pre.status, 200);
    EXPECT_TRUE(pre.body.empty());
    ASSERT_NE(pre.header("Access-Control-Allow-Headers"), nullptr);
    EXPECT_EQ(*pre.header("Access-Control-Allow-Headers"), "*");
    expect_cors(pre);

    const HttpResponse refused = scheme_response(Answer::refusal("data not found"));
    // A command that fails is still a delivered answer, so the status is 200 and Ipc-Response says
    // "error". Requests refused by the checks above get 405 or 500 instead.
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(*refused.header("Ipc-Response"), "error");
    EXPECT_EQ(*refused.header("Content-Type"), "application/json");
    // The text is sent as a JSON string, so the quotes are part of the body.
    EXPECT_EQ(body_text(refused), "\"data not found\"");
    expect_cors(refused);

    // The type held by the answer picks the content type: a string goes out as JSON, Bytes as an
    // octet stream.
    const HttpResponse json_ok = scheme_response({true, std::string("[1,2]")});
    EXPECT_EQ(*json_ok.header("Ipc-Response"), "ok");
    EXPECT_EQ(*json_ok.header("Content-Type"), "application/json");
    const HttpResponse raw_ok = scheme_response({true, Bytes{1, 2, 3}});
    EXPECT_EQ(*raw_ok.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(raw_ok.body, (Bytes{1, 2, 3}));
    expect_cors(raw_ok);
}

TEST(CommandScheme, MediaTypes) {
    // The result is type and subtype in lower case, without surrounding spaces or parameters. The
    // parameters are dropped but still have to be well formed: one without a value, without a name
    // or with an open quote makes the whole value invalid. Empty ones, as in "a/b;;", are let
    // through, and a semicolon inside quotes does not end a parameter.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"application/json", "application/json"},
        {" Application/Octet-Stream ", "application/octet-stream"},
        {"text/plain;charset=utf-8", "text/plain"},
        {"a/b; x=\"quoted ; semicolon\"; y=z", "a/b"},
        {"a/b;", "a/b"},
        {"a/b;;", "a/b"},
        {"a/b; x=\"unterminated", std::nullopt},
        {"a/b; x", std::nullopt},
        {"a/b; =y", std::nullopt},
        {"a/", std::nullopt},
        {"/b", std::nullopt},
        {"a b/c", std::nullopt},
        {"", std::nullopt},
        {"a/b/c", std::nullopt},
    };
    for (const auto& [value, essence] : cases) {
        EXPECT_EQ(media_type_essence(value), essence) << value;
    }
}

}  // namespace
}  // namespace quillora
