#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillora {

// Recognises a body's format by its leading bytes: binary formats by their magic
// numbers first, then HTML, XML and shell scripts by their leading text. No binary
// signature ever matches a body that begins, after white space, with "<".
std::optional<std::string_view> sniff_content(std::span<const std::uint8_t> body);

// How many signatures the table holds, binary and text together.
std::size_t content_signature_count();

}  // namespace quillora
