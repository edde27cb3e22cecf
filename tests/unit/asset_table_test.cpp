/*
 * Checks that assets are found by exact key and come back decompressed, and that a Brotli stream
 * is decoded completely or not at all. The first tests read the built-in table, which holds the
 * connect page. The AssetTableData tests build one-entry tables by hand to reach damaged bytes and
 * policy hashes, which the built-in data does not show. The last test calls the decoder directly.
 */
#include "content/asset_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "content/brotli_stream.h"
#include "test_brotli.h"

namespace quillora {
namespace {

using testing::brotli_compress;

// The fixed seed gives the same bytes on every run. Random bytes hardly compress, so the resulting
// stream stays about as long as the input and can be cut well before its end.
std::vector<std::uint8_t> noise(std::size_t n) {
    std::mt19937 rng(11);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<std::uint8_t>(rng());
    }
    return v;
}

TEST(BuiltinAssets, HoldExactlyTheConnectPage) {
    const AssetTable table(builtin_asset_data());
    ASSERT_EQ(table.entries().size(), 1u);
    EXPECT_EQ(table.entries()[0].key, "/index.html");
    const auto page = table.get("/index.html");
    ASSERT_TRUE(page);
    const std::string text(page->begin(), page->end());
    EXPECT_EQ(text.rfind("<!doctype html>", 0), 0u);
    EXPECT_NE(text.find("</html>"), std::string::npos);
    // Stored compressed, and smaller for it.
    EXPECT_LT(table.entries()[0].bytes.size(), page->size());
}

TEST(BuiltinAssets, ConnectPageIsPlainAsciiWithLineFeedsAndLoadsNothing) {
    // The table is a temporary that is gone after this statement, so the page returned by get must
    // not depend on the table object.
    const auto page = AssetTable(builtin_asset_data()).get("/index.html");
    ASSERT_TRUE(page);
    const std::string text(page->begin(), page->end());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only line feeds and printable ASCII pass, so tabs and carriage returns fail too. ASSERT
        // stops at the first bad byte instead of reporting each one.
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << i << " is " << int(c);
    }
    // Nothing fetched from anywhere, and no policy that could block its inline parts.
    for (const char* banned : {"<link", " src=", "@import", "url(", "<img", "<iframe",
                               "Content-Security-Policy", "http://"}) {
        EXPECT_EQ(text.find(banned), std::string::npos) << banned;
    }
}

TEST(BuiltinAssets, LookupIsExactByteForByte) {
    const AssetTable table(builtin_asset_data());
    // Near misses of the real key: no slash is added or removed, case is not folded, and "/" does
    // not fall back to the index page.
    for (std::string_view key : {"index.html", "/INDEX.HTML", "/Index.html", "/", "", "/index.htm",
                                 "/index.html/", "/index.htmlx", "//index.html"}) {
        EXPECT_FALSE(table.get(key)) << "'" << key << "'";
    }
}

TEST(AssetTableData, DamagedBytesCountAsAbsent) {
    const auto original = std::vector<std::uint8_t>(5000, 'a');
    auto damaged = brotli_compress(original);
    damaged[damaged.size() / 2] ^= 0x5a;
    damaged.push_back(0x00);  // and something after the stream's end
    const auto truncated_full = brotli_compress(noise(9000));
    // The first 100 bytes of a stream of roughly 9000, so the data breaks off long before the end
    // marker.
    const std::vector<std::uint8_t> truncated(truncated_full.begin(), truncated_full.begin() + 100);

    const Displacement displacements[] = {{0, 0}};
    for (const auto& bytes : {damaged, truncated}) {
        const AssetEntry entries[] = {{"/index.html", bytes}};
        // The same number and displacement find "/index.html" in the policy hash test below, so
        // here it is the bytes that make the lookup come back empty.
        const AssetTableData data{{0xf450ea7fa0733236ULL, displacements, entries}, {}, {}};
        EXPECT_FALSE(AssetTable(data).get("/index.html"));
    }
}

TEST(AssetTableData, PolicyHashesListThePageFirstThenTheGlobalOnes) {
    const PolicyHash page_hashes[] = {{PolicyHash::Kind::Script, "'sha256-page'"}};
    const PolicyHash global[] = {{PolicyHash::Kind::Style, "'sha256-global'"}};
    const PageHashes pages[] = {{"/index.html", page_hashes}};
    const Displacement displacements[] = {{0, 0}};
    // The asset part is empty: policy hashes are looked up in their own table and do not need an
    // asset under that key.
    const AssetTableData data{{}, {0xf450ea7fa0733236ULL, displacements, pages}, global};
    const auto hashes = AssetTable(data).policy_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[0].source, "'sha256-page'");
    EXPECT_EQ(hashes[1].source, "'sha256-global'");
    // A page without hashes of its own still gets the global ones.
    ASSERT_EQ(AssetTable(data).policy_hashes("/other.html").size(), 1u);
}

TEST(BrotliStream, DecodesAcrossManyStepsAndRejectsBrokenStreams) {
    const auto data = noise(50'000);  // incompressible: many input and output steps
    const auto stream = brotli_compress(data);
    EXPECT_EQ(brotli_decompress(stream), data);
    // The second argument must not change the result, even at its smallest useful value.
    EXPECT_EQ(brotli_decompress(stream, 1), data);

    // No input is not the same as an empty result: even a Brotli stream of no data has at least
    // one byte.
    EXPECT_FALSE(brotli_decompress({}));
    // One missing byte at the end, or one extra byte after it, is enough to refuse the stream,
    // although all or nearly all of the data could be decoded.
    EXPECT_FALSE(brotli_decompress(std::span(stream).first(stream.size() - 1)));
    auto with_tail = stream;
    with_tail.push_back(0);
    EXPECT_FALSE(brotli_decompress(with_tail));
    const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_FALSE(brotli_decompress(garbage));
}

}  // namespace
}  // namespace quillora
