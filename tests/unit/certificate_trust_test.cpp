/*
 * Checks the store of trusted certificates, one per host, and the free helpers beside it. Most
 * tests fill or parse a CertificateTrust and then ask it; what serialize() writes is passed back
 * to parse(), so a change to the stored form has to keep both in step. The helpers write and
 * recognise fingerprint text, decide from TLS error flags whether trust may be offered, and match
 * hosts against strict transport domains.
 */
#include "app/certificate_trust.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "app/tls_flags.h"

namespace quillora {
namespace {

// Builds 32 pairs of the same character joined by colons, 95 characters in all (32 * 2 + 31),
// which is_fingerprint_text accepts when the character is an upper-case hex digit.
std::string fingerprint(char fill) {
    std::string out;
    for (int i = 0; i < 32; ++i) {
        if (i > 0) {
            out += ':';
        }
        out += fill;
        out += fill;
    }
    return out;
}

TEST(CertificateTrust, OneExactCertificatePerHost) {
    CertificateTrust trust;
    // Stored in mixed case and asked for in lower case: host names match regardless of case, so
    // the later choice for nas.example replaces this entry instead of adding a second.
    trust.trust("NAS.example", fingerprint('A'));
    EXPECT_TRUE(trust.trusts("nas.example", fingerprint('A')));
    EXPECT_FALSE(trust.trusts("nas.example", fingerprint('B')));
    EXPECT_FALSE(trust.trusts("other.example", fingerprint('A')));
    // A newer choice for the host replaces the older one.
    trust.trust("nas.example", fingerprint('B'));
    EXPECT_FALSE(trust.trusts("nas.example", fingerprint('A')));
    EXPECT_TRUE(trust.trusts("nas.example", fingerprint('B')));
    EXPECT_EQ(trust.entries().size(), 1u);

    const CertificateTrust again = CertificateTrust::parse(trust.serialize());
    EXPECT_EQ(again.entries(), trust.entries());
}

TEST(CertificateTrust, TheCertificateItselfIsKeptWhenGivenAndEntriesWithoutItStillCount) {
    CertificateTrust trust;
    trust.trust("nas.example", fingerprint('A'), "-----BEGIN CERTIFICATE-----\nMIIB\n");
    trust.trust("old.example", fingerprint('B'));
    const CertificateTrust again = CertificateTrust::parse(trust.serialize());
    ASSERT_EQ(again.entries().size(), 2u);
    EXPECT_EQ(again.entries()[0].pem, "-----BEGIN CERTIFICATE-----\nMIIB\n");
    EXPECT_EQ(again.entries()[1].pem, "");
    EXPECT_TRUE(again.trusts("old.example", fingerprint('B')));
    // A file from before the certificate was kept, and one whose "pem" is not text.
    const CertificateTrust older = CertificateTrust::parse(R"([{"host": "a.example", "sha256": ")" +
                                                           fingerprint('C') + R"(", "pem": 7}])");
    ASSERT_EQ(older.entries().size(), 1u);
    EXPECT_EQ(older.entries()[0].pem, "");
    EXPECT_TRUE(older.trusts("a.example", fingerprint('C')));
}

TEST(CertificateTrust, AFileThatIsNotAListTrustsNothingOrOnlyItsGoodEntries) {
    for (const char* text : {"", "{}", "[", "null", "[1, \"x\"]"}) {
        EXPECT_TRUE(CertificateTrust::parse(text).entries().empty()) << text;
    }
    // Four entries, one good: the second has a fingerprint of two bytes, the third an empty host,
    // the fourth no host at all. A bad entry is dropped by itself and does not cost the good one.
    const std::string mixed = R"([{"host": "a.example", "sha256": ")" + fingerprint('C') +
                              R"("}, {"host": "b.example", "sha256": "ab:cd"},)"
                              R"( {"host": "", "sha256": ")" +
                              fingerprint('D') + R"("}, {"sha256": ")" + fingerprint('E') +
                              R"("}])";
    const CertificateTrust trust = CertificateTrust::parse(mixed);
    ASSERT_EQ(trust.entries().size(), 1u);
    EXPECT_TRUE(trust.trusts("a.example", fingerprint('C')));
}

TEST(CertificateTrust, FingerprintTextIsReadBackAsWritten) {
    std::vector<std::uint8_t> digest(32);
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // Gives 5, 42 and 79 for the first three bytes, hence 05:2A:4F, and wraps past 255 (i = 7
        // gives 264, kept as 8). The letters among the digits matter below, where lower-casing has
        // to change the text.
        digest[i] = static_cast<std::uint8_t>(i * 37 + 5);
    }
    const std::string text = fingerprint_text(digest);
    EXPECT_EQ(text.substr(0, 9), "05:2A:4F:");
    EXPECT_TRUE(is_fingerprint_text(text));
    // Too short a digest, or the same text in lower case, is not one.
    EXPECT_FALSE(is_fingerprint_text(fingerprint_text({0x0a, 0xbc})));
    std::string lower = text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_FALSE(is_fingerprint_text(lower));
}

TEST(CertificateTrust, OnlyCertificatesNobodyVouchesForAreOffered) {
    using namespace tls_flag;
    EXPECT_TRUE(can_offer_trust(kUnknownCa));
    EXPECT_TRUE(can_offer_trust(kUnknownCa | kBadIdentity | kExpired));
    EXPECT_TRUE(can_offer_trust(kUnknownCa | kNotActivated));
    // An authority signed it: its name or dates are the server's to mend.
    for (const unsigned signed_but :
         {kExpired, kNotActivated, kBadIdentity, kBadIdentity | kExpired}) {
        EXPECT_FALSE(can_offer_trust(signed_but)) << signed_but;
    }
    EXPECT_FALSE(can_offer_trust(0));
    // An unknown authority is required but not enough: revocation beside it still rules the offer
    // out.
    EXPECT_FALSE(can_offer_trust(kUnknownCa | kRevoked));
    EXPECT_FALSE(can_offer_trust(kInsecure));
    EXPECT_FALSE(can_offer_trust(kGenericError));
    EXPECT_TRUE(is_fingerprint_text(fingerprint('F')));
    EXPECT_FALSE(is_fingerprint_text(fingerprint('f')));
    // Dropping the first pair and its colon leaves 31 pairs, one short of a digest.
    EXPECT_FALSE(is_fingerprint_text(fingerprint('A').substr(3)));
}

TEST(CertificateTrust, StrictTransportCoversTheDomainAndTheNamesBelowIt) {
    // The empty entry must match nothing, not even the empty host; taken as a suffix it would
    // cover every name.
    const std::vector<std::string> domains = {"nas.example.org", "Media.Lan", ""};
    struct Case {
        const char* host;
        bool strict;
    };
    // A trailing dot and letter case are ignored, and a longer name has to meet the domain at a
    // dot: web.nas.example.org is covered, xnas.example.org is not, nor is the parent example.org.
    const Case cases[] = {
        {"nas.example.org", true},     {"NAS.example.org.", true},
        {"web.nas.example.org", true}, {"media.lan", true},
        {"a.b.media.lan", true},       {"example.org", false},
        {"xnas.example.org", false},   {"othermedia.lan", false},
        {"127.0.0.1", false},          {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(under_strict_transport(c.host, domains), c.strict) << c.host;
    }
    EXPECT_FALSE(under_strict_transport("nas.example.org", {}));
}

}  // namespace
}  // namespace quillora
