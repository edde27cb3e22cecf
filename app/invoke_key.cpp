#include "app/invoke_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "app/z85.h"
#include "base/fatal.h"

namespace quillora {

std::string invoke_key_from_bytes(const std::array<std::uint8_t, kInvokeKeyEntropyBytes>& bytes) {
    // 16 is a multiple of 4, so the encoding cannot fail.
    const auto encoded = z85_encode(bytes);
    return encoded ? *encoded : std::string();
}

std::string new_invoke_key() {
    std::array<std::uint8_t, kInvokeKeyEntropyBytes> bytes{};
    // One call fills the whole buffer: requests of up to 256 bytes are never cut
    // short once the entropy pool is initialised, so a short count is an error too.
    const ssize_t n = ::getrandom(bytes.data(), bytes.size(), 0);
    if (n != static_cast<ssize_t>(bytes.size())) {
        const int error = n < 0 ? errno : EIO;
        fatal(std::string("unexpected error value: getrandom failed: ") + std::strerror(error));
    }
    return invoke_key_from_bytes(bytes);
}

}  // namespace quillora
