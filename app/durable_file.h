#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Small files the program must not lose or half-write: what the user saved or
// decided. Each function gives the reason when it failed.

// Replaces the file at `path` in one step: a synced temporary file renamed over
// it, then its folder synced. The file is readable by the user only.
std::optional<std::string> write_file_synced(const std::string& path, std::string_view text);

// Removes the file (no failure when it is gone already), then syncs its folder.
std::optional<std::string> remove_file_synced(const std::string& path);

// The file's text; nothing, without a problem, when there is no file; a problem
// when it cannot be read or is larger than `max_bytes`.
struct FileText {
    std::optional<std::string> text;
    std::optional<std::string> problem;
};
FileText read_small_file(const std::string& path, std::size_t max_bytes);

}  // namespace quillora
