#pragma once

#include <cstddef>
#include <string_view>

#include "base/url_text.h"

namespace quillora {

// A media server is reached over HTTPS only: the program keeps only such an
// address, and only such pages (beside its own) get the page bridge and start
// the media corrections.
inline constexpr std::string_view kServerScheme = "https";

// True for an address that starts with the server scheme and "://", in any case.
inline bool is_server_address(std::string_view address) {
    if (address.size() < kServerScheme.size() + 3 ||
        address.substr(kServerScheme.size(), 3) != "://") {
        return false;
    }
    for (std::size_t i = 0; i < kServerScheme.size(); ++i) {
        if (ascii_lower(address[i]) != kServerScheme[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace quillora
