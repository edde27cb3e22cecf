#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // identifiers after "-"
    std::vector<std::string> build;  // identifiers after "+"

    std::string to_string() const;
    bool operator==(const SemVer&) const = default;
};

// MAJOR.MINOR.PATCH[-PRE][+BUILD]. Numeric parts and numeric pre-release
// identifiers may not have leading zeros; identifiers are [0-9A-Za-z-]+.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace quillora
