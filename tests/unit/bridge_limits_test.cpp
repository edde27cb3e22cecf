// What keeps a page from making the bridge cost without bound: the rate-limited
// log line, the cap on requests held unanswered, and the body size limit.
#include <gtest/gtest.h>

#include <string>

#include "bridge/command_scheme.h"
#include "bridge/parked_requests.h"
#include "bridge/post_message.h"
#include "bridge/rate_limited_line.h"
#include "bridge/url_origin.h"

namespace quillora {
namespace {

using namespace std::chrono_literals;

TEST(RateLimitedLine, LetsABurstThroughThenAFewASecondWithACount) {
    // Two lines a second on average, with a burst of three.
    RateLimitedLine line("dropped", 2, 3);
    // The clock value is passed in, so the test moves time forward by hand and never sleeps.
    const auto start = RateLimitedLine::Clock::time_point{};
    std::vector<std::string> written;
    auto note = [&](RateLimitedLine::Clock::time_point at) {
        if (auto text = line.note(at)) {
            written.push_back(*text);
        }
    };
    // All at the same instant, so no tokens come back: three lines pass and 97 are held back.
    for (int i = 0; i < 100; ++i) {
        note(start);
    }
    EXPECT_EQ(written, (std::vector<std::string>{"dropped", "dropped", "dropped"}));
    note(start + 250ms);  // half a token: still held back
    // Half a second at two a second earns one token. The count in the line is the 97 held back in
    // the loop plus the one at 250 ms, which makes 98.
    note(start + 500ms);  // one token
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written.back(), "dropped (98 more like it left out)");
    // A quiet spell refills the burst, never beyond it.
    written.clear();
    // Nearly a minute would earn well over a hundred tokens, but the store stops at three. The
    // first line carries no count, because nothing was held back since the last one written.
    for (int i = 0; i < 10; ++i) {
        note(start + 60s);
    }
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(written.front(), "dropped");
}

TEST(ParkedRequests, KeepsTheNewestAndGivesBackTheOldest) {
    ParkedRequests<int> parked(3);
    EXPECT_FALSE(parked.park(1));
    EXPECT_FALSE(parked.park(2));
    EXPECT_FALSE(parked.park(3));
    // park returns whatever had to make room, so the caller can still answer it. With a cap of
    // three, the fourth request pushes out the first.
    EXPECT_EQ(parked.park(4), 1);
    EXPECT_EQ(parked.park(5), 2);
    EXPECT_EQ(parked.size(), 3u);
    parked.clear();
    EXPECT_EQ(parked.size(), 0u);
    // With no room at all, the new request itself comes straight back.
    EXPECT_EQ(ParkedRequests<int>(0).park(7), 7);
    EXPECT_GT(kMaxParkedRequests, 0u);
}

// The body is left empty, since the tests supply it separately. Content-Type has to stay the first
// header because a test below overwrites headers[0].
SchemeRequest request_with_key(const std::string& key) {
    SchemeRequest r;
    r.method = "POST";
    r.path = "/greet";
    r.headers = {{"Content-Type", "application/json"},
                 {"Ipc-Invoke-Key", key},
                 {"Origin", "https://nas.example"},
                 {"Ipc-Callback", "1"},
                 {"Ipc-Error", "2"}};
    return r;
}

TEST(BridgeBodies, TheHeadIsCheckedWithoutTheBodyAndLargeBodiesAreRefusedUnread) {
    // The head check only carries the invoke key along; it does not judge it, so the short "k" is
    // accepted here.
    const HeadOutcome head = check_scheme_head(request_with_key("k"));
    ASSERT_TRUE(std::holds_alternative<SchemeHead>(head));
    EXPECT_EQ(std::get<SchemeHead>(head).request.invoke_key, "k");
    EXPECT_EQ(std::get<SchemeHead>(head).content_type, "application/json");

    // A media type the scheme does not take is refused before any body is read.
    SchemeRequest text = request_with_key("k");
    text.headers[0].second = "text/plain";
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(check_scheme_head(text)));

    struct Case {
        std::size_t size;
        bool accepted;
    };
    // The limit itself is still allowed; one byte more is refused.
    for (const Case c : {Case{kMaxBridgeBodyBytes, true}, Case{kMaxBridgeBodyBytes + 1, false}}) {
        // A fresh copy for each case, because read_scheme_body takes the head by move.
        SchemeHead raw = std::get<SchemeHead>(head);
        // As raw bytes the body skips JSON parsing, so size alone decides the outcome.
        raw.content_type = "application/octet-stream";
        const SchemeOutcome out = read_scheme_body(std::move(raw), Bytes(c.size, 'x'));
        EXPECT_EQ(std::holds_alternative<BridgeRequest>(out), c.accepted) << c.size;
        if (!c.accepted) {
            const auto& refusal = std::get<HttpResponse>(out);
            EXPECT_EQ(refusal.status, 500);
            EXPECT_EQ(std::string(refusal.body.begin(), refusal.body.end()), body_too_large_text());
        }
    }
}

TEST(BridgeBodies, NestingIsMeasuredWithoutParsing) {
    struct Case {
        std::string text;
        std::size_t depth;  // the deepest nesting in it
    };
    // Depth counts the brackets open at once. In the third case the outer object is 1, the array
    // 2, the inner object 3 and the empty array 4. Closing brackets with nothing open must not
    // push the count below zero, or the "{" after "]]]]" would go unnoticed.
    const Case cases[] = {
        {"", 0},
        {"{}", 1},
        {R"({"a":[1,{"b":[]}]})", 4},
        {R"({"a":"[[[[[{{{{"})", 1},  // brackets in a string do not count
        {R"({"a":"\"[[[["})", 1},     // nor after an escaped quote
        {R"({"a":"\\"}[[)", 2},       // an escaped backslash ends nothing
        {"]]]]{", 1},                 // closing more than was opened
        {std::string(10, '[') + std::string(10, ']') + "[[", 10},
    };
    for (const Case& c : cases) {
        // Together the two checks pin the depth exactly: not deeper than c.depth, but deeper than
        // one less.
        EXPECT_FALSE(json_nests_deeper_than(c.text, c.depth)) << c.text;
        // At depth 0 the subtraction would wrap around to a huge unsigned value.
        if (c.depth > 0) {
            EXPECT_TRUE(json_nests_deeper_than(c.text, c.depth - 1)) << c.text;
        }
    }
    // The scheme's bodies are held to the same limit.
    SchemeHead head = std::get<SchemeHead>(check_scheme_head(request_with_key("k")));
    // One bracket over the limit, and none of them closed. The text is invalid JSON as well, so
    // getting the nesting message and not a parse error shows that depth is checked first.
    const std::string deep = std::string(kMaxBridgeJsonDepth + 1, '[');
    const SchemeOutcome out = read_scheme_body(std::move(head), Bytes(deep.begin(), deep.end()));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(out));
    const auto& refusal = std::get<HttpResponse>(out);
    EXPECT_EQ(std::string(refusal.body.begin(), refusal.body.end()), too_deep_text());
}

TEST(BridgeBodies, MessagesAreCheckedInOneFunction) {
    const std::string good =
        R"({"cmd":"greet","callback":1,"error":2,"payload":{},"__INVOKE_KEY__":"k"})";
    const std::string page = "https://nas.example:8920/web/index.html";
    {
        const MessageOutcome out = check_post_message(good, page);
        ASSERT_TRUE(std::holds_alternative<BridgeRequest>(out));
        // The address comes from the caller's argument; the message has no field for it.
        EXPECT_EQ(std::get<BridgeRequest>(out).url, page);
    }
    struct Case {
        std::string body;
        std::string page_url;
        // Console means the page is told what was wrong through an error text, Ignored means the
        // message is dropped without one.
        enum { Console, Ignored } expected;
        std::string text;
    };
    // Bytes that are not UTF-8, in the message or in the page address, and an address that does
    // not parse are ignored. Size, nesting and missing fields are reported. In the last case the
    // payload alone nests exactly to the limit, and the object around it adds the one level too
    // many.
    const Case cases[] = {
        {std::string(kMaxBridgeBodyBytes + 1, ' '), page, Case::Console, message_too_large_text()},
        {"{\"cmd\":\"\xff\"}", page, Case::Ignored, ""},
        {good, "https://nas.example/\xff", Case::Ignored, ""},
        {good, "not a url", Case::Ignored, ""},
        {R"({"cmd":"greet"})", page, Case::Console, "missing field `callback`"},
        // Millions of levels deep, under the size limit: refused before the parser
        // sees it.
        {std::string(4'000'000, '['), page, Case::Console, too_deep_text()},
        {R"({"cmd":"greet","payload":)" + std::string(kMaxBridgeJsonDepth, '['), page,
         Case::Console, too_deep_text()},
    };
    for (const Case& c : cases) {
        const MessageOutcome out = check_post_message(c.body, c.page_url);
        if (c.expected == Case::Ignored) {
            // Some bodies are millions of characters long, so only the start is printed on
            // failure.
            EXPECT_TRUE(std::holds_alternative<IgnoredMessage>(out)) << c.body.substr(0, 40);
        } else {
            ASSERT_TRUE(std::holds_alternative<ConsoleError>(out)) << c.body.substr(0, 40);
            EXPECT_EQ(std::get<ConsoleError>(out).text, c.text);
        }
    }
}

TEST(BridgeAddresses, FramesAreToldApartByOriginAndTheSchemeIsNoPage) {
    // Scheme, host and port have to agree, and the path plays no part. Host names compare without
    // regard to case, while a missing port is not equal to 8920.
    EXPECT_TRUE(same_origin("https://nas.example:8920/web/", "https://NAS.example:8920"));
    EXPECT_TRUE(same_origin("quillora://localhost/", "quillora://localhost"));
    EXPECT_FALSE(same_origin("https://nas.example:8920/", "https://nas.example/"));
    EXPECT_FALSE(same_origin("https://nas.example/", "http://nas.example/"));
    EXPECT_FALSE(same_origin("https://other.example/", "https://nas.example/"));
    // "null" is what opaque origins are written as, so two of them say nothing about being the
    // same page and must not compare equal.
    EXPECT_FALSE(same_origin("null", "null"));
    // The path stays percent-encoded, and the query and fragment are cut off.
    EXPECT_EQ(url_encoded_path("ipc://localhost/plugin%3Awindow%7Cclose?x=1#y"),
              "/plugin%3Awindow%7Cclose");
    EXPECT_EQ(url_encoded_path("ipc://localhost"), "/");
    // The slash belongs to the query, so it must not be taken for the start of a path. An address
    // with a host but no path counts as "/".
    EXPECT_EQ(url_encoded_path("ipc://localhost?a/b"), "/");
    EXPECT_EQ(url_encoded_path("about:blank"), std::nullopt);
    EXPECT_EQ(url_encoded_path("not a url"), std::nullopt);
    EXPECT_TRUE(is_command_scheme_address("ipc://localhost/greet"));
    EXPECT_TRUE(is_command_scheme_address("IPC://localhost"));
    // The scheme is what counts, not a host that happens to start with "ipc". The bare word
    // without a colon is no address either.
    EXPECT_FALSE(is_command_scheme_address("https://ipc.example/"));
    EXPECT_FALSE(is_command_scheme_address("ipc"));
}

}  // namespace
}  // namespace quillora
