#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "content/perfect_hash.h"

namespace quillora {

// One built-in asset: its key ("/index.html") and its Brotli stream.
struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> bytes;
};

// A content-security hash source for a page's inline script or style.
struct PolicyHash {
    enum class Kind { Script, Style };
    Kind kind = Kind::Script;
    std::string_view source;
};

struct PageHashes {
    std::string_view key;
    std::span<const PolicyHash> hashes;
};

// The constant data a generated source file provides.
struct AssetTableData {
    PerfectHashIndex<AssetEntry> assets;
    PerfectHashIndex<PageHashes> page_hashes;
    std::span<const PolicyHash> global_hashes;
};

// Read-only view of the compiled-in assets. Safe to use from any thread.
class AssetTable {
  public:
    explicit AssetTable(const AssetTableData& data) : data_(&data) {}

    // The decompressed bytes of the asset with exactly this key, or nothing when no
    // entry has the key or its stored bytes do not decompress.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

    // Every entry in stored order, bytes still compressed.
    std::span<const AssetEntry> entries() const { return data_->assets.entries; }

    // The page's own hashes followed by the global ones.
    std::vector<PolicyHash> policy_hashes(std::string_view key) const;

    // Start-up hook; the compiled-in table needs no preparation.
    void setup() const {}

  private:
    const AssetTableData* data_;
};

// The table generated from page/ at build time.
const AssetTableData& builtin_asset_data();

}  // namespace quillora
