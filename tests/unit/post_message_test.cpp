/*
 * Checks both directions of the page bridge: one JSON text becomes either a PostMessage or an
 * error string, and answers become script text for the page to run. parse_post_message returns a
 * variant, so the tests check which alternative it holds before they read it. The parsing tests go
 * from a full message through optional parts and malformed bodies to extreme nesting.
 */
#include "bridge/post_message.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

// The adjacent raw literals join into one JSON text. `error` is 4294967295, or 2^32 - 1, the
// largest value an unsigned 32-bit id can hold.
const std::string kGood =
    R"({"cmd":"plugin:window|close","callback":1,"error":4294967295,"payload":{"x":[1,2]},)"
    R"("options":{"headers":{"X-One":"1"},"customProtocolIpcBlocked":true},)"
    R"("__INVOKE_KEY__":"0123456789abcdefghij"})";

TEST(PostMessage, ParsesTheBridgeMessage) {
    const auto parsed = parse_post_message(kGood);
    // ASSERT stops the test here, because std::get below would throw on the wrong alternative. The
    // streamed std::get<std::string> runs only on failure, when the variant holds the error text.
    ASSERT_TRUE(std::holds_alternative<PostMessage>(parsed)) << std::get<std::string>(parsed);
    const PostMessage& m = std::get<PostMessage>(parsed);
    EXPECT_EQ(m.request.command, "plugin:window|close");
    EXPECT_EQ(m.request.callback, 1u);
    EXPECT_EQ(m.request.error, 4294967295u);
    // The payload is a variant too. It is compared as parsed JSON, so spacing and number
    // formatting in the text play no part.
    EXPECT_EQ(std::get<nlohmann::json>(m.request.payload), nlohmann::json::parse(R"({"x":[1,2]})"));
    EXPECT_EQ(m.request.headers, (HeaderList{{"X-One", "1"}}));
    EXPECT_EQ(m.request.invoke_key, "0123456789abcdefghij");
    EXPECT_TRUE(m.custom_protocol_blocked);

    // Options may be missing or null; unknown fields are ignored.
    for (
        const std::string body :
        {R"({"cmd":"a","callback":0,"error":0,"payload":null,"__INVOKE_KEY__":""})",
         R"({"cmd":"a","callback":0,"error":0,"payload":1,"options":null,"__INVOKE_KEY__":"","x":1})",
         R"({"cmd":"a","callback":0,"error":0,"payload":1,"options":{},"__INVOKE_KEY__":""})"}) {
        // A null payload counts as present, while a body with no `payload` at all is refused in
        // the next test. Without customProtocolIpcBlocked the flag must read false.
        const auto p = parse_post_message(body);
        ASSERT_TRUE(std::holds_alternative<PostMessage>(p)) << body;
        EXPECT_FALSE(std::get<PostMessage>(p).custom_protocol_blocked);
    }
}

TEST(PostMessage, RefusesMalformedMessagesWithAText) {
    // Each pair is a body and a fragment its error text must contain. The numeric rows mark the
    // edges of an unsigned 32-bit id: -1, 1.5 and the string "1" are refused, and so is
    // 4294967296, one more than the largest value accepted above. Repeated names need their own
    // check while parsing, since a finished JSON object holds one value per name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "parse error"},
        {"{", "parse error"},
        {"[]", "invalid type"},
        {"\"text\"", "invalid type"},
        {R"({"callback":1,"error":2,"payload":{},"__INVOKE_KEY__":"k"})", "missing field `cmd`"},
        {R"({"cmd":"a","error":2,"payload":{},"__INVOKE_KEY__":"k"})", "missing field `callback`"},
        {R"({"cmd":"a","callback":1,"payload":{},"__INVOKE_KEY__":"k"})", "missing field `error`"},
        {R"({"cmd":"a","callback":1,"error":2,"__INVOKE_KEY__":"k"})", "missing field `payload`"},
        {R"({"cmd":"a","callback":1,"error":2,"payload":{}})", "missing field `__INVOKE_KEY__`"},
        {R"({"cmd":"a","cmd":"b","callback":1,"error":2,"payload":{},"__INVOKE_KEY__":"k"})",
         "duplicate field `cmd`"},
        {R"({"cmd":"a","callback":1,"error":2,"payload":{},"__INVOKE_KEY__":"k","__INVOKE_KEY__":"k"})",
         "duplicate field `__INVOKE_KEY__`"},
        {R"({"cmd":"a","callback":1,"error":2,"payload":{},"__INVOKE_KEY__":"k",)"
         R"("options":{"headers":{},"headers":{}}})",
         "duplicate field `headers`"},
        {R"({"cmd":1,"callback":1,"error":2,"payload":{},"__INVOKE_KEY__":"k"})", "`cmd`"},
        {R"({"cmd":"a","callback":-1,"error":2,"payload":{},"__INVOKE_KEY__":"k"})", "`callback`"},
        {R"({"cmd":"a","callback":4294967296,"error":2,"payload":{},"__INVOKE_KEY__":"k"})",
         "`callback`"},
        {R"({"cmd":"a","callback":1.5,"error":2,"payload":{},"__INVOKE_KEY__":"k"})", "`callback`"},
        {R"({"cmd":"a","callback":"1","error":2,"payload":{},"__INVOKE_KEY__":"k"})", "`callback`"},
        {R"({"cmd":"a","callback":1,"error":null,"payload":{},"__INVOKE_KEY__":"k"})", "`error`"},
        {R"({"cmd":"a","callback":1,"error":2,"payload":{},"__INVOKE_KEY__":5})",
         "`__INVOKE_KEY__`"},
        {R"({"cmd":"a","callback":1,"error":2,"payload":{},"__INVOKE_KEY__":"k","options":[]})",
         "`options`"},
        {R"({"cmd":"a","callback":1,"error":2,"payload":{},"__INVOKE_KEY__":"k",)"
         R"("options":{"headers":{"a":1}}})",
         "header `a`"},
        {R"({"cmd":"a","callback":1,"error":2,"payload":{},"__INVOKE_KEY__":"k",)"
         R"("options":{"customProtocolIpcBlocked":"yes"}})",
         "`customProtocolIpcBlocked`"},
    };
    for (const auto& [body, expected] : cases) {
        const auto parsed = parse_post_message(body);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << body;
        // Searching for the fragment leaves the rest of the wording free, such as the position a
        // parse error reports.
        EXPECT_NE(std::get<std::string>(parsed).find(expected), std::string::npos)
            << body << " → " << std::get<std::string>(parsed);
    }
}

TEST(PostMessage, DeepNestingIsParsedWithoutRecursion) {
    // 200000 nested arrays would need 200000 stack frames in a recursive parser. The result is a
    // temporary destroyed at the end of its statement, so tearing the nested value down is covered
    // as well.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string body =
        R"({"cmd":"a","callback":1,"error":2,"__INVOKE_KEY__":"k","payload":)" + deep + "}";
    EXPECT_TRUE(std::holds_alternative<PostMessage>(parse_post_message(body)));
    // An object must open with a quoted name, so the second brace is already an error, and it has
    // to come back as text.
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_post_message(std::string(200000, '{'))));
}

TEST(PostMessage, ScriptsThatAnswerThePage) {
    EXPECT_EQ(answer_script(7, Answer::refusal("Command x not found")),
              "window.__QUILLORA_INTERNALS__.runCallback(7, \"Command x not found\")");
    // Bytes are written as an array of numbers, not as a string. The id must print as unsigned; as
    // a signed 32-bit value it would read -1.
    EXPECT_EQ(answer_script(4294967295u, Answer{true, Bytes{1, 255}}),
              "window.__QUILLORA_INTERNALS__.runCallback(4294967295, [1,255])");
    EXPECT_EQ(console_error_script("bad \"json\"\n</script>"),
              "console.error(\"bad \\\"json\\\"\\n</script>\")");
    // The byte 0xff is never valid UTF-8. It becomes U+FFFD, encoded as ef bf bd, so the script
    // stays valid text instead of serialisation failing.
    EXPECT_EQ(console_error_script("\xff"), "console.error(\"\xef\xbf\xbd\")");
}

}  // namespace
}  // namespace quillora
