/*
 * Runs version texts through parse_semver, which gives an empty optional for a text that breaks
 * the rule, and checks that accepted ones print back unchanged.
 */
#include "app/semver.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quillora {
namespace {

TEST(SemVer, ParsesByTheVersionRule) {
    struct Case {
        std::string_view text;
        bool ok;
        // Rows for refused texts leave this out, since there is nothing to print.
        std::string_view normalised = "";
    };
    // Numbers must fit 64 bits: 18446744073709551615 is the largest, and one more is refused. A
    // purely numeric pre-release part may not start with zero, so "01" fails, while "0a" passes
    // because it holds a letter.
    const Case cases[] = {
        {"0.1.2", true, "0.1.2"},
        {"10.20.30", true, "10.20.30"},
        {"1.0.0-alpha.1+build.5", true, "1.0.0-alpha.1+build.5"},
        {"1.0.0-0a.x-y", true, "1.0.0-0a.x-y"},
        {"1.0.0+001", true, "1.0.0+001"},  // build metadata may have leading zeros
        {"18446744073709551615.0.0", true, "18446744073709551615.0.0"},
        {"01.2.3", false},
        {"1.02.3", false},
        {"1.2.03", false},
        {"1.2", false},
        {"1.2.3.4", false},
        {"1.2.3-", false},
        {"1.2.3-01", false},
        {"1.2.3-a..b", false},
        {"1.2.3+", false},
        {"1.2.3-a_b", false},
        {" 1.2.3", false},
        {"v1.2.3", false},
        {"18446744073709551616.0.0", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto v = parse_semver(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // Checks v before using it, so a wrong refusal fails once above.
        if (v && c.ok) {
            EXPECT_EQ(v->to_string(), c.normalised);
        }
    }
    const auto v = parse_semver("0.1.2");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 0u);
    EXPECT_EQ(v->minor, 1u);
    EXPECT_EQ(v->patch, 2u);
    EXPECT_TRUE(v->pre.empty());
    EXPECT_TRUE(v->build.empty());
}

}  // namespace
}  // namespace quillora
