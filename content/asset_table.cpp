/*
 * Looks up built-in assets and their policy hashes by exact key. Nothing is cached: each
 * successful lookup in get decompresses the stream again into a new vector.
 */
#include "content/asset_table.h"

#include "content/brotli_stream.h"

namespace quillora {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    const AssetEntry* entry = data_->assets.find(key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return brotli_decompress(entry->bytes);
}

std::vector<PolicyHash> AssetTable::policy_hashes(std::string_view key) const {
    std::vector<PolicyHash> out;
    if (const PageHashes* page = data_->page_hashes.find(key)) {
        out.assign(page->hashes.begin(), page->hashes.end());
    }
    // Added for an unknown key too, so such a page still gets the global hashes.
    out.insert(out.end(), data_->global_hashes.begin(), data_->global_hashes.end());
    return out;
}

}  // namespace quillora
