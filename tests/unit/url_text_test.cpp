/*
 * Checks text helpers for percent decoding, UTF-8 repair and header text, then the test for server
 * addresses. Each works on tables or literals of input and expected result, with malformed input
 * given as much room as good input.
 */
#include "base/url_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/server_scheme.h"

namespace quillora {
namespace {

TEST(UrlText, LenientPercentDecodingAndLossyUtf8) {
    EXPECT_EQ(percent_decode_lenient("a%20b%2fc%2F"), "a b/c/");
    EXPECT_EQ(percent_decode_lenient("%"), "%");
    EXPECT_EQ(percent_decode_lenient("%4"), "%4");
    // A bad escape stays as it is and decoding goes on after it, so the later %41 still becomes A.
    EXPECT_EQ(percent_decode_lenient("%g1%41"), "%g1A");
    struct Case {
        std::string in, out;
    };
    // A cut-off but so far valid sequence gives one U+FFFD, whereas bytes that can't begin or
    // continue a character give one each: ED A0 80 gives three. The last literal is split because
    // \x80b would read as a single hex escape.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xc3", "\xef\xbf\xbd"},
        {"\xe2\x82", "\xef\xbf\xbd"},  // truncated: one replacement
        {"\xe2\x82x", "\xef\xbf\xbdx"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"a\x80"
         "b",
         "a\xef\xbf\xbd"
         "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.in), c.out);
        // Text is valid exactly when the repair leaves it unchanged.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
    }
    EXPECT_TRUE(is_visible_header_text("text/html; charset=utf-8\t"));
    EXPECT_FALSE(is_visible_header_text("a\r\nb"));
    EXPECT_FALSE(is_visible_header_text("\x7f"));
}

// The scheme in any case, with its "://": what the saved address, the page bridge
// and the web processes' media start all go by.
TEST(ServerScheme, OnlyHttpsAddressesAreServerAddresses) {
    const struct {
        std::string_view address;
        bool server;
    } cases[] = {
        {"https://nas.example/", true},
        {"HTTPS://NAS/", true},
        {"hTtPs://x", true},
        {"https://", true},
        {"https:", false},
        {"https:/x", false},
        {"http://nas.example/", false},
        {"httpsx://a", false},
        {"wss://a", false},
        {"", false},
        {" https://a", false},
        {"quillora://localhost", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_server_address(c.address), c.server) << c.address;
    }
}

}  // namespace
}  // namespace quillora
