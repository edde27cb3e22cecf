#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillora {

// An answer to one request of the web view: status, headers in order, body.
struct HttpResponse {
    std::uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;

    const std::string* header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (key == name) {
                return &value;
            }
        }
        return nullptr;
    }
};

}  // namespace quillora
