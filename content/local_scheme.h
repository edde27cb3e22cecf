#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/http_response.h"
#include "base/local_origin.h"
#include "content/asset_table.h"

namespace quillora {

inline constexpr std::string_view kAssetNotFound = "asset not found: ";

// The origin a web view's pages get from its start URL: "null" for data URLs and
// URLs without a host, otherwise scheme://host[:port].
std::string window_origin(std::string_view scheme, std::string_view host,
                          std::optional<std::uint16_t> port);

// The asset path a request URL names (no leading "/"; "index.html" for the root).
std::string request_path(std::string_view url, std::string_view local_origin = kLocalOrigin);

// The keys tried for a path, in order.
std::array<std::string, 4> asset_candidates(std::string_view path);

// The content type of a body served for a path.
std::string content_type_for(std::span<const std::uint8_t> body, std::string_view path);

// Answers one request of the local scheme from the asset table. Pure: safe on any
// thread, the same URL always gets the same answer.
HttpResponse answer_local_request(std::string_view url, const AssetTable& assets,
                                  std::string_view origin);

}  // namespace quillora
