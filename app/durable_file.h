#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Small files the program must not lose or half-write: what the user saved or
// decided. Each function gives the reason when it failed.

// Replaces the file at `path` in one step: a synced temporary file renamed over
// it, then its folder synced. The file is readable by the user only. The
// temporary file is made afresh (a link or file planted in its place is removed,
// never written through).
std::optional<std::string> write_file_synced(const std::string& path, std::string_view text);

// Removes the file (no failure when it is gone already), then syncs its folder.
std::optional<std::string> remove_file_synced(const std::string& path);

// The file's text; nothing, without a problem, when there is no file; a problem
// when it cannot be read, is not a regular file (a pipe would block the reader
// for good) or is larger than `max_bytes`.
struct FileText {
    std::optional<std::string> text;
    std::optional<std::string> problem;
};
FileText read_small_file(const std::string& path, std::size_t max_bytes);

// Makes sure a regular file readable by the user only stands at `path`, for a
// store another component fills (the engine's cookie database): creates it empty
// where there is none and takes the group's and others' rights from one that has
// them. A link or anything but a regular file there is a problem, and is left.
std::optional<std::string> make_private_file(const std::string& path);

}  // namespace quillora
