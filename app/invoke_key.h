#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quillora {

inline constexpr std::size_t kInvokeKeyEntropyBytes = 16;
inline constexpr std::size_t kInvokeKeyLength = 20;

// The per-run secret that every bridge request must carry: 16 bytes from the
// kernel's entropy source, Z85-encoded. Held only in memory, never printed.
std::string new_invoke_key();

// The encoding step on its own, so it can be checked against known bytes.
std::string invoke_key_from_bytes(const std::array<std::uint8_t, kInvokeKeyEntropyBytes>& bytes);

}  // namespace quillora
