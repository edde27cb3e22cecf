/*
 * Checks how a local url becomes an HTTP answer, first stage by stage and then as a whole.
 * request_path reduces the url to a decoded path, asset_candidates lists the names to try for it,
 * and content_type_for picks a type from the bytes that sniff_content inspects and from the path.
 * The LocalScheme tests then run answer_local_request over an AssetTable, either the built-in one,
 * an empty one or one made by hand, and compare status, headers and body. The last test covers the
 * origin text derived from a start url.
 */
#include "content/local_scheme.h"

#include <gtest/gtest.h>

#include "base/url_text.h"
#include "content/content_signature.h"
#include "test_brotli.h"

using namespace std::string_literals;

namespace quillora {
namespace {

// Copies exactly the length of the view, so zero bytes survive when a std::string is passed. A
// plain literal converts to a view that ends at its first zero byte, which is why bodies
// containing zeros are built with the s suffix.
std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(RequestPath, FollowsTheUrlToPathRules) {
    struct Case {
        std::string_view url, path;
    };
    // The order of the steps shows in the results. "/" is cut to nothing and becomes index.html,
    // while "//" stays empty, so the default page does not replace just any empty result. Decoding
    // before the leading slash is removed would turn "/%2Findex" into "index". Broken escapes such
    // as "50%" stay as text, and the lone byte %ff becomes the three-byte U+FFFD.
    const Case cases[] = {
        {"quillora://localhost", "index.html"},
        {"quillora://localhost/", "index.html"},
        {"quillora://localhost/index.html", "index.html"},
        {"quillora://localhost/index", "index"},
        {"quillora://localhost/a/b/c", "a/b/c"},
        {"quillora://localhost/a/b/", "a/b"},
        {"quillora://localhost?x=1", "index.html"},
        {"quillora://localhost/#top", "index.html"},
        {"quillora://localhost/x#a?b", "x"},
        {"quillora://localhost/%69ndex.html", "index.html"},
        {"quillora://localhost/%2Findex", "/index"},  // one leading "/" removed, then decoded
        {"quillora://localhost/50%", "50%"},
        {"quillora://localhost/%zz%4", "%zz%4"},
        {"quillora://localhost/%e2%82%ac", "\xe2\x82\xac"},
        {"quillora://localhost/%ff", "\xef\xbf\xbd"},
        {"quillora://localhost//", ""},  // "/" after the trailing cut, then its leading "/" goes
        {"quillora://otherhost/index.html", "index.html"},
        {"QUILLORA://localhost/x", "index.html"},
        {"", "index.html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(request_path(c.url), c.path) << c.url;
    }
}

TEST(RequestPath, CandidatesComeInOrder) {
    // The exact name comes first, so a stored file wins over a page with the same stem. The final
    // index.html does not depend on the path, which is what lets unknown paths still reach the
    // main page.
    const auto c = asset_candidates("docs/start");
    EXPECT_EQ(c[0], "docs/start");
    EXPECT_EQ(c[1], "docs/start.html");
    EXPECT_EQ(c[2], "docs/start/index.html");
    EXPECT_EQ(c[3], "index.html");
}

TEST(ContentType, SignatureBeforeExtensionExceptForSvg) {
    const auto page = bytes("<!doctype html>\n<html></html>");
    const auto plain = bytes("just words");
    struct Case {
        const std::vector<std::uint8_t>* body;
        std::string_view path, type;
    };
    // The page body has an HTML signature, which beats .css and .js but not .svg. The plain body
    // has none, so its extension decides, and unknown or absent extensions end as text/html.
    // Extensions match by exact case: logo.SVG loses the exception and a.JSON is not taken for
    // JSON.
    const Case cases[] = {
        {&page, "index.html", "text/html"},
        {&page, "app.css", "text/html"},
        {&page, "app.js", "text/html"},
        {&page, "logo.svg", "image/svg+xml"},
        {&page, "logo.SVG", "text/html"},
        {&plain, "a.css", "text/css"},
        {&plain, "a.less", "text/css"},
        {&plain, "a.csv", "text/csv"},
        {&plain, "a.ico", "image/vnd.microsoft.icon"},
        {&plain, "a.mjs", "text/javascript"},
        {&plain, "a.json", "application/json"},
        {&plain, "a.jsonld", "application/ld+json"},
        {&plain, "a.mp4", "video/mp4"},
        {&plain, "a.bin", "application/octet-stream"},
        {&plain, "a.rtf", "application/rtf"},
        {&plain, "a.txt", "text/plain"},
        {&plain, "a.JSON", "text/html"},
        {&plain, "no-extension", "text/html"},
        {&plain, "dir.d/file", "text/html"},
        {&plain, "index", "text/html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(content_type_for(*c.body, c.path), c.type) << c.path;
    }
    // A binary signature also outranks a known extension: the PNG bytes decide although .txt alone
    // would give text/plain.
    EXPECT_EQ(content_type_for(bytes("\x89PNG\r\n\x1a\n...."), "x.txt"), "image/png");
}

TEST(ContentSignature, HtmlOpeningsNeedASpaceOrCloseAfterThem) {
    // Spaces, tabs, line breaks and form feeds may precede the tag, in either letter case, but the
    // tag must be followed by a space or ">".
    for (std::string_view body :
         {"<!DOCTYPE HTML>", "<!doctype html>", "  \t\r\n\f<html>", "<HEAD ", "<script>",
          "<iframe ", "<h1>", "<div>", "<font>", "<table>", "<a ", "<style>", "<title>", "<b>",
          "<body>", "<br>", "<p>", "<!-- x -->"}) {
        EXPECT_EQ(sniff_content(bytes(body)), "text/html") << body;
    }
    // Each body misses by one detail: nothing after the tag, a further letter, a newline or slash
    // where a space or ">" is required, or a vertical tab, which is not skipped as leading space.
    for (std::string_view body : {"<html", "<htmlx>", "<a\n", "<p/>", "\v<p>", "<brx", "<!--"}) {
        // An empty optional also differs from "text/html", so this passes whether the body is
        // unrecognised or gets another type.
        EXPECT_NE(sniff_content(bytes(body)), "text/html") << body;
    }
    EXPECT_EQ(sniff_content(bytes(" <?xml version=\"1.0\"?>")), "text/xml");
    EXPECT_EQ(sniff_content(bytes("#!/bin/sh\n")), "text/x-shellscript");
}

TEST(ContentSignature, RecognisesWellKnownMagicNumbers) {
    struct Case {
        std::string magic;
        std::string_view type;
    };
    // The tar mark sits at offset 257 and takes five bytes, so a body needs at least 262 bytes to
    // hold it; 300 leaves room.
    std::string tar(300, ' ');
    tar.replace(257, 5, "ustar");
    // RIFF files share their first four bytes and are told apart by the word at offset 8, after
    // the size. Some literals are split because a hex escape takes every hex digit after it:
    // "\x7fELF" in one piece would read the E as part of the escape.
    const Case cases[] = {
        {"\x89PNG\r\n\x1a\nrest", "image/png"},
        {"\xff\xd8\xff\xe0", "image/jpeg"},
        {"GIF89a", "image/gif"},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
        {"RIFF\x10\0\0\0WAVEfmt "s, "audio/x-wav"},
        {"%PDF-1.7", "application/pdf"},
        {"\x7f"
         "ELF\x02\x01",
         "application/x-executable"},
        {"\0\0\0\x18"
         "ftypisom"s,
         "video/mp4"},
        {"\0\0\0\x18"
         "ftypavif"s,
         "image/avif"},
        {"\x1a\x45\xdf\xa3\x9f\x42\x82\x84webm", "video/webm"},
        {"OggS\0\x02"s, "audio/ogg"},
        {"fLaC", "audio/x-flac"},
        {"ID3\x04", "audio/mpeg"},
        {"wOF2", "font/woff2"},
        {"PK\x03\x04", "application/zip"},
        {"\x1f\x8b\x08", "application/gzip"},
        {"\0asm\x01\0\0\0"s, "application/wasm"},
        {tar, "application/x-tar"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniff_content(bytes(c.magic)), c.type) << c.type;
    }
    EXPECT_FALSE(sniff_content(bytes("plain words")));
    // An empty body has no type, and sniffing it must not read a first byte.
    EXPECT_FALSE(sniff_content({}));
}

TEST(ContentSignature, NoBinaryFormatClaimsABodyThatStartsWithMarkup) {
    // Magic text deep inside a page (here where a tar header keeps "ustar") must not
    // turn the page into an archive.
    std::string page = "  <section>" + std::string(300, 'x');
    // Replacing five characters with five keeps the length and puts the mark at bytes 257 to 261.
    // <section> is not a recognised opening, so the expected result is no type at all, neither
    // HTML nor tar.
    page.replace(257, 5, "ustar");
    EXPECT_FALSE(sniff_content(bytes(page)));
    std::string html = "<p>" + std::string(300, 'x');
    html.replace(257, 5, "ustar");
    EXPECT_EQ(sniff_content(bytes(html)), "text/html");
}

TEST(LocalScheme, AnswersThePageWithItsHeadersInOrder) {
    const AssetTable table(builtin_asset_data());
    // Table keys begin with "/", unlike the paths from request_path, so "index.html" is stored as
    // "/index.html".
    const auto page = table.get("/index.html");
    ASSERT_TRUE(page);
    // Paths without an asset of their own, even app.css and another host, get the main page with
    // status 200. Its HTML signature then overrides the extension in the url.
    for (std::string_view url :
         {"quillora://localhost", "quillora://localhost/", "quillora://localhost/index.html",
          "quillora://localhost/index", "quillora://localhost/a/b/c", "quillora://localhost/?q=1",
          "quillora://localhost/#f", "quillora://localhost/%69ndex.html",
          "quillora://localhost/app.css", "quillora://localhost/app.js",
          "quillora://elsewhere/x"}) {
        const HttpResponse r = answer_local_request(url, table, kLocalOrigin);
        EXPECT_EQ(r.status, 200) << url;
        // Stops the test before the headers are indexed, since a shorter list would be read past
        // its end.
        ASSERT_EQ(r.headers.size(), 2u);
        EXPECT_EQ(r.headers[0].first, "Access-Control-Allow-Origin");
        EXPECT_EQ(r.headers[0].second, "quillora://localhost");
        EXPECT_EQ(r.headers[1].first, "Content-Type");
        EXPECT_EQ(r.headers[1].second, "text/html") << url;
        EXPECT_EQ(r.body, *page) << url;
    }
    // The type follows the requested name: the .svg ending is honoured, while .SVG is not.
    EXPECT_EQ(*answer_local_request("quillora://localhost/logo.svg", table, kLocalOrigin)
                   .header("Content-Type"),
              "image/svg+xml");
    EXPECT_EQ(*answer_local_request("quillora://localhost/logo.SVG", table, kLocalOrigin)
                   .header("Content-Type"),
              "text/html");
}

TEST(LocalScheme, AMissingPageAnswers500WithThePath) {
    const AssetTableData empty{};
    const AssetTable table(empty);
    // With no assets even the final index.html candidate fails, which is the case that leads to
    // 500.
    const HttpResponse r =
        answer_local_request("quillora://localhost/a%20b?x", table, kLocalOrigin);
    EXPECT_EQ(r.status, 500);
    // The error answer also carries the origin header, but in second place, the reverse of a
    // successful answer.
    ASSERT_EQ(r.headers.size(), 2u);
    EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"Content-Type", "text/plain"}));
    EXPECT_EQ(r.headers[1].first, "Access-Control-Allow-Origin");
    // The message names the decoded request path, with %20 as a space and the query dropped, not
    // the last candidate tried.
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "asset not found: a b");
    const HttpResponse root = answer_local_request("quillora://localhost", table, kLocalOrigin);
    EXPECT_EQ(std::string(root.body.begin(), root.body.end()), "asset not found: index.html");
}

TEST(LocalScheme, InvalidUtf8InAPageIsRepairedAndAnOriginWithControlsIsRefused) {
    const std::vector<std::uint8_t> page = {'<', 'p', '>', 0xff, 'x'};
    const auto stored = testing::brotli_compress(page);
    const Displacement d[] = {{0, 0}};
    const AssetEntry entries[] = {{"/index.html", stored}};
    const AssetTableData data{{0xf450ea7fa0733236ULL, d, entries}, {}, {}};
    const AssetTable table(data);
    // Confirms that the handmade table finds its entry, so a lookup failure shows here and not as
    // a wrong body below.
    ASSERT_TRUE(table.get("/index.html"));
    const HttpResponse r = answer_local_request("quillora://localhost/", table, kLocalOrigin);
    // The one bad byte 0xff becomes the three bytes of U+FFFD, and the x after it is kept.
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "<p>\xef\xbf\xbdx");
    // A header value cannot contain a line break, so this origin yields an error answer instead of
    // a split header.
    const HttpResponse bad = answer_local_request("quillora://localhost/", table, "a\nb");
    EXPECT_EQ(bad.status, 500);
}

TEST(WindowOrigin, FollowsTheStartUrl) {
    // A port is appended only when one is given. data and file urls have no host-based origin, so
    // they give the literal text "null", whatever host is passed.
    EXPECT_EQ(window_origin("quillora", "localhost", std::nullopt), "quillora://localhost");
    EXPECT_EQ(window_origin("https", "nas.example", 8920), "https://nas.example:8920");
    EXPECT_EQ(window_origin("data", "x", std::nullopt), "null");
    EXPECT_EQ(window_origin("file", "", std::nullopt), "null");
}

}  // namespace
}  // namespace quillora
