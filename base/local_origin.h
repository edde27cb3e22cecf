#pragma once

#include <string_view>

namespace quillora {

// The scheme that serves the built-in pages, and the origin they all share: the
// local scheme's name and "://localhost". The bridge trusts requests from it, the
// local scheme answers on it.
inline constexpr std::string_view kLocalScheme = "quillora";
inline constexpr std::string_view kLocalOrigin = "quillora://localhost";
static_assert(kLocalOrigin.starts_with(kLocalScheme) &&
              kLocalOrigin.substr(kLocalScheme.size()) == "://localhost");

// True for an address of the built-in pages (the connect page).
inline bool is_local_address(std::string_view address) {
    return address.starts_with(kLocalOrigin);
}

}  // namespace quillora
