/*
 * Parses a version text into its parts and writes it back. parse_semver cuts the text from the
 * right, first the build part and then the pre-release, so that just the three numbers remain for
 * the final loop. Any part that breaks the rules makes the whole parse fail, with no partial
 * result.
 */
#include "app/semver.h"

#include <algorithm>
#include <charconv>

namespace quillora {

namespace {

bool is_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "0" passes but "01" and "" do not. A number too large for 64 bits, such as 18446744073709551616,
// is refused by from_chars rather than wrapped.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Splits at dots and refuses empty pieces, so "", "a." and "a..b" all fail. With `numeric_rule`
// "01" fails too, while "01a" passes because it is not all digits.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_rule) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t dot = s.find('.');
        const std::string_view part = s.substr(0, dot);
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) {
            return std::nullopt;
        }
        if (numeric_rule && is_digits(part) && part.size() > 1 && part[0] == '0') {
            return std::nullopt;
        }
        out.emplace_back(part);
        if (dot == std::string_view::npos) {
            return out;
        }
        s.remove_prefix(dot + 1);
    }
}

// The test for an empty `out` puts dots between parts only as long as the first part is not empty,
// which parse_identifiers ensures.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) {
            out.push_back('.');
        }
        out += p;
    }
    return out;
}

}  // namespace

std::string SemVer::to_string() const {
    std::string out =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) {
        out += "-" + join(pre);
    }
    if (!build.empty()) {
        out += "+" + join(build);
    }
    return out;
}

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The build part must go first because it may contain "-": in "1.0.0+a-b" a search for the
    // dash would otherwise find the one inside "a-b".
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) {
            return std::nullopt;
        }
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-a-b" has the
    // single pre-release identifier "a-b".
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(dash + 1), true);
        if (!pre) {
            return std::nullopt;
        }
        v.pre = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const auto number = parse_number(text.substr(0, dot));
        if (!number) {
            return std::nullopt;
        }
        *parts[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return v;
}

}  // namespace quillora
