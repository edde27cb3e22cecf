/*
 * Checks the page shown when a load fails, as plain text and without a web view. A LoadFailure
 * goes into render_failure_page, which fills the template's placeholders according to the
 * failure's kind, flags and texts. The tests also cover the parsing of requests the page sends
 * back, the blocked ports, the wording of certificate problems and the escaping of outside text.
 */
#include "app/failure_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/certificate_trust.h"
#include "app/tls_flags.h"

namespace quillora {
namespace {

// Has no double underscore besides its three placeholders, so a "__" left in the output means that
// one was not filled, unless the failure's own text brought it in.
constexpr std::string_view kTemplate = "<title>__TITLE__</title><p>__DETAIL__</p>__EXTRA__";

TEST(FailurePage, SaysWhatWentWrongForEachKind) {
    struct Case {
        LoadFailureKind kind;
        std::string_view title;
        std::string_view detail_part;
    };
    const Case cases[] = {
        {LoadFailureKind::Refused, "The server refused the connection",
         "Nothing answered at nas.lan"},
        {LoadFailureKind::HostNotFound, "The server could not be found", "No server named nas.lan"},
        {LoadFailureKind::ConnectionLost, "The connection to the server failed", "plain HTTP"},
        {LoadFailureKind::TimedOut, "The server did not answer", "sent nothing for 30 seconds"},
        {LoadFailureKind::Crashed, "The page keeps stopping", "three times within a minute"},
        {LoadFailureKind::OldTls, "The server uses an outdated, unsafe version of TLS",
         "Quillora connects with TLS 1.2 or later"},
        {LoadFailureKind::ClientCertificateRefused, "The server did not accept your certificate",
         "Try again to choose another"},
        {LoadFailureKind::SignInDeclined, "The server asks you to sign in",
         "The server at nas.lan shows this page only after you sign in"},
        {LoadFailureKind::Other, "The server's page could not be opened",
         "Loading https://nas.lan/ failed: Boom."},
    };
    for (const Case& c : cases) {
        // The values go by position, starting with kind, address, host and engine message, so a
        // member added or moved in LoadFailure shifts what this list sets. "Boom" has no full
        // stop; the page adds it in the last case.
        LoadFailure failure{c.kind, "https://nas.lan/", "nas.lan", "Boom", {}, "", "", false, false,
                            ""};
        const std::string page = render_failure_page(kTemplate, failure);
        EXPECT_NE(page.find("<title>" + std::string(c.title) + "</title>"), std::string::npos)
            << page;
        EXPECT_NE(page.find(c.detail_part), std::string::npos) << page;
        EXPECT_EQ(page.find("__"), std::string::npos) << page;
        // With no storage problem set, the sentence about saving has to be absent; the same
        // failure is rendered again below with one.
        EXPECT_EQ(page.find("could not be saved"), std::string::npos) << page;
        // A disk that would not keep the address is mentioned on any failure.
        failure.storage_problem = "No space left on device";
        EXPECT_NE(render_failure_page(kTemplate, failure)
                      .find("The server address could not be saved on this device: No space "
                            "left on device."),
                  std::string::npos);
    }
}

// The engine refuses these without a word from the connect page; the page says why.
TEST(FailurePage, AddressesTheEngineRefusesAreToldApartAndExplained) {
    struct Case {
        std::string address;
        bool refused;
        std::string_view detail_part;
    };
    // The port decides the refusal: 1, 25 and 10080 are refused, while 8920, 443 and an address
    // without a port are not. The data: address has no port and gets an explanation by its scheme.
    const Case cases[] = {
        {"https://nas.lan:1/", true, "port 1 is kept for other kinds of service"},
        {"https://nas.lan:25/web/", true, "port 25 is kept"},
        {"https://nas.lan:10080/", true, "port 10080 is kept"},
        {"https://nas.lan:8920/", false, "such as a file on this device"},
        {"https://nas.lan/", false, "such as a file on this device"},
        {"https://nas.lan:443/", false, "such as a file on this device"},
        {"data:text/html,<b>x</b>", false, "it starts with data:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(engine_refuses(c.address), c.refused);
        LoadFailure failure;
        failure.kind = LoadFailureKind::NotAllowed;
        failure.address = c.address;
        const std::string page = render_failure_page(kTemplate, failure);
        EXPECT_NE(page.find("<title>This address could not be opened</title>"), std::string::npos);
        EXPECT_NE(page.find(c.detail_part), std::string::npos) << page;
        EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    }
    EXPECT_FALSE(is_blocked_port(8096));
    EXPECT_FALSE(is_blocked_port(0));
    EXPECT_TRUE(is_blocked_port(6697));
}

TEST(FailurePage, RequestsFromItsScriptAreReadStrictly) {
    // As long as a full fingerprint (32 pairs and 31 colons) but without the colons: the parser
    // hands the text on as it is and leaves its form unchecked.
    const std::string fp(95, 'A');
    const auto trust = parse_failure_page_request("trust t0K3n " + fp);
    ASSERT_TRUE(trust);
    EXPECT_EQ(trust->action, FailurePageAction::Trust);
    EXPECT_EQ(trust->token, "t0K3n");
    EXPECT_EQ(trust->fingerprint, fp);
    const auto again = parse_failure_page_request("try-again t0K3n");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->action, FailurePageAction::TryAgain);
    EXPECT_EQ(again->token, "t0K3n");
    // In turn: no action, missing fields twice, an empty token (two spaces in a row), an empty
    // token again, one field too many, an unknown action, and a request over the size limit, since
    // its last field alone already fills it.
    for (const std::string& bad : std::vector<std::string>{
             "", "trust", "trust t0K3n", "trust  " + fp, "try-again ", "try-again a b",
             "untrust a b", "trust t0K3n " + std::string(kMaxFailurePageRequestBytes, 'A')}) {
        EXPECT_FALSE(parse_failure_page_request(bad)) << bad;
    }
    // The token goes into the page, escaped like every text from outside.
    LoadFailure failure;
    failure.token = "a<b";
    EXPECT_EQ(render_failure_page("<main data-failure-token=\"__TOKEN__\">", failure),
              "<main data-failure-token=\"a&lt;b\">");
}

TEST(FailurePage, AStrictHostIsToldThereIsNoWayPast) {
    LoadFailure failure;
    failure.kind = LoadFailureKind::Certificate;
    failure.host = "nas.lan";
    failure.certificate_fingerprint = "AB:CD";
    // A fingerprint is present, yet with this flag the page must hold no trust button.
    failure.strict_host = true;
    const std::string page = render_failure_page(kTemplate, failure);
    EXPECT_NE(page.find("there is no way past this error"), std::string::npos) << page;
    EXPECT_EQ(page.find("trust-certificate"), std::string::npos) << page;
}

TEST(FailurePage, NamesTheCertificateProblemsAndFingerprint) {
    // Three bytes are enough here, because the page prints the fingerprint text it is given; 0x0a
    // shows that the leading zero is kept.
    LoadFailure failure{LoadFailureKind::Certificate,
                        "https://nas.lan:8920/",
                        "nas.lan",
                        "",
                        certificate_problems(tls_flag::kUnknownCa | tls_flag::kExpired),
                        fingerprint_text({0x0a, 0xbc, 0xff}),
                        "",
                        false,
                        false,
                        ""};
    const std::string page = render_failure_page(kTemplate, failure);
    EXPECT_NE(page.find("it is not signed by an authority this device trusts and it has expired"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("0A:BC:FF"), std::string::npos) << page;
    EXPECT_EQ(page.find("trust-certificate"), std::string::npos) << "offered without being asked";
    failure.can_trust = true;
    // Changed together with can_trust, so the button's label also shows that the host is escaped.
    failure.host = "nas<b>.lan";
    const std::string offer = render_failure_page(kTemplate, failure);
    EXPECT_NE(offer.find(">Trust this certificate for nas&lt;b&gt;.lan</button>"),
              std::string::npos)
        << offer;
    EXPECT_NE(offer.find("data-fingerprint=\"0A:BC:FF\""), std::string::npos) << offer;
    // No flags still yield one reason, so the list of problems is not left empty.
    EXPECT_EQ(certificate_problems(0), std::vector<std::string>{"it could not be checked"});
    EXPECT_EQ(certificate_problems(tls_flag::kBadIdentity),
              std::vector<std::string>{"it is made out to another name"});
}

TEST(FailurePage, TextFromOutsideCannotBecomeMarkupOrAPlaceholder) {
    // The host and the message contain placeholder names. Filling one placeholder after another
    // over the whole text could replace those too; the message's __EXTRA__ has to come out as
    // written.
    LoadFailure failure{LoadFailureKind::Other,
                        "https://x/<script>",
                        "__TITLE__",
                        "\"'&<b>__EXTRA__",
                        {},
                        "",
                        "",
                        false,
                        false,
                        ""};
    const std::string page = render_failure_page(kTemplate, failure);
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    EXPECT_NE(page.find("&quot;&#39;&amp;&lt;b&gt;__EXTRA__"), std::string::npos) << page;
    // Each character is escaped once. Replacing the ampersand after the angle brackets would
    // escape the ampersands of the new entities a second time.
    EXPECT_EQ(html_escape("a<>&\"'b"), "a&lt;&gt;&amp;&quot;&#39;b");
}

}  // namespace
}  // namespace quillora
